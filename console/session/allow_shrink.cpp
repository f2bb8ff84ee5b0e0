/*
 * Opens the configured database, reads the table's shrink facts, gives the allowance, then prints
 * the allowance text and any recorded last refusal; an Error at any step becomes one line on `err`
 * and exit code 1.
 */
#include "console/session/allow_shrink.h"

#include "common/error.h"
#include "console/rules/shrink_allowance.h"
#include "console/session/configured_database.h"

namespace qor::console {

int RunAllowShrink(const AllowShrinkOptions& options, std::ostream& out, std::ostream& err) {
  try {
    std::unique_ptr<localdb::Connection> connection = OpenConfiguredDatabase(options.config_file);
    // The facts are read before AllowShrink, so the printed text tells the state from before the
    // allowance.
    const ShrinkFacts facts = ReadShrinkFacts(*connection, options.table);
    AllowShrink(*connection, options.table);
    out << ShrinkAllowedText(facts) << "\n";
    if (!facts.last_refusal.empty()) out << "Its last run: " << facts.last_refusal << ".\n";
    out.flush();
    return 0;
  } catch (const Error& e) {
    err << "QORServer: cannot allow the shrink: " << e.description() << "\n";
    return 1;
  }
}

}  // namespace qor::console
