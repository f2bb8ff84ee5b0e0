// What runs a statement with bound parameters: a Connection, or the session of a table load
// or of a set of changed rows, so that a procedure such as a last-update stamp can run inside
// whichever transaction holds the rows it belongs with.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/variant.h"

namespace qor::localdb {

class Executor {
 public:
  virtual ~Executor() = default;
  // Runs one statement, the values bound as parameters 1..n ("?" in the text); returns the
  // rows it affected (-1 when unknown).
  virtual long long Execute(const std::string& sql, std::span<const Variant> parameters) = 0;
  // All rows of a query with bound parameters; for small results.
  virtual std::vector<std::vector<Variant>> Query(const std::string& sql,
                                                  std::span<const Variant> parameters) = 0;
  // Whether the statements run inside a transaction that a later commit ends.
  virtual bool InTransaction() const = 0;

  long long Execute(const std::string& sql, std::initializer_list<Variant> parameters) {
    return Execute(sql, std::span<const Variant>(parameters.begin(), parameters.size()));
  }
  std::vector<std::vector<Variant>> Query(const std::string& sql,
                                          std::initializer_list<Variant> parameters) {
    return Query(sql, std::span<const Variant>(parameters.begin(), parameters.size()));
  }
};

}  // namespace qor::localdb
