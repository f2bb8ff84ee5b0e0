/*
 * Builds QOR sync errors that carry a number, a source and a description, plus ODBC diagnostics
 * when a driver raised them. Raised re-wraps an error for a caller and keeps the sqlstate and
 * native values. CurrentError rethrows the exception in flight and turns it into an Error.
 */
#include "common/error.h"

#include <new>
#include <utility>

namespace qor {

Error::Error(long number, std::string source, std::string description)
    : std::runtime_error(description),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)) {}

Error::Error(long number, std::string source, std::string description, std::string sqlstate,
             long native)
    : std::runtime_error(description),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)),
      sqlstate_(std::move(sqlstate)),
      native_(native) {}

Error Error::Raised(long increment, std::string source, std::string description) const {
  // For example, error 1000 raised with an increment of 5 becomes 1005.
  return Error(number_ + increment, std::move(source), std::move(description), sqlstate_, native_);
}

Error CurrentError() {
  try {
    // Rethrowing with no exception in flight calls std::terminate, which is why this may only be
    // called inside a catch block.
    throw;
  } catch (const Error& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return Error(kOutOfMemory, "QOR sync", "Out of memory");
  } catch (const std::exception& e) {
    return Error(kInternalError, "QOR sync", std::string("Internal error: ") + e.what());
  } catch (...) {
    return Error(kInternalError, "QOR sync", "Internal error of an unknown kind");
  }
}

}  // namespace qor
