// Every number that an Error carries, each with its name. They are the numbers that the
// system's first platform gave these failures, so that an operator who knows them from the
// logs reads them the same way here.
#pragma once

namespace qor {

inline constexpr long kInvalidProcedureCall = 5;  // a malformed request or arguments
inline constexpr long kOverflow = 6;              // a number does not fit its type
inline constexpr long kOutOfMemory = 7;
inline constexpr long kClaimLost = 70;            // another worker took the table's claim over
inline constexpr long kTypeMismatch = 13;         // a value of the wrong kind
inline constexpr long kInternalError = 51;        // a fault of the program itself
inline constexpr long kShrinkRefused = 71;        // a full copy would leave far fewer rows
inline constexpr long kPathFileAccessError = 75;  // a file or folder cannot be made or used
inline constexpr long kObjectNotSet = 91;         // an object used before it exists
inline constexpr long kInvalidUseOfNull = 94;
inline constexpr long kCannotCreateObject = 429;  // no component or server has that class
inline constexpr long kUnknownMember = 438;       // the object has no such member
inline constexpr long kComponentError = 440;      // a component (or the store behind it) failed
inline constexpr long kWrongArguments = 450;      // wrong number of arguments or invalid value
inline constexpr long kConsoleUnavailable = 462;  // the console stopped answering
inline constexpr long kValidationError = 9999;    // bad input: a command line, a field, a name
// Every error that the database or its driver reports; the driver's own codes travel in
// Error::sqlstate() and Error::native().
inline constexpr long kDatabaseError = -2147467259;

}  // namespace qor
