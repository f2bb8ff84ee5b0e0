// The operator's allowance of a table's next full copy past the shrink guard
// (operations/table_guards.h), asked in the table's settings frame or given with
// `QORServer --allow-shrink TABLE`: what the question names, and the allowance itself.
#pragma once

#include <string>
#include <string_view>

#include "localdb/connection.h"

namespace qor::console {

struct ShrinkFacts {
  std::string table;
  long long rows = 0;        // the local table's rows now
  std::string last_refusal;  // "Full copy of T refused: N rows would replace M", or empty
  bool allowed = false;      // an allowance stands already
};

// Throws Error, kValidationError when tstables has no row for the table (it was never copied,
// so no full copy of it is refused).
ShrinkFacts ReadShrinkFacts(localdb::Connection& connection, std::string_view table);

// The question before the allowance, naming the counts.
std::string ShrinkQuestion(const ShrinkFacts& facts);
// What was done.
std::string ShrinkAllowedText(const ShrinkFacts& facts);

// Lets the next full copy of `table` replace its rows however few the ERP lists. Throws Error
// as ReadShrinkFacts does.
void AllowShrink(localdb::Connection& connection, std::string_view table);

}  // namespace qor::console
