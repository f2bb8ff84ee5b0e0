// How ERP values become local values: Java dates, yes/no fields and two-decimal numbers.
#pragma once

#include <cstdint>
#include <optional>

#include "common/date_time.h"
#include "common/variant.h"
#include "erp/component.h"

namespace qor::worker {

// The date-time a Java date holds, to the second; nothing for the ERP's empty date (any date
// in January 1900).
std::optional<DateTime> JavaDateToDate(erp::Object& java_date);

// The same for what a Java date shows (erp::FieldValue::date_shown).
std::optional<DateTime> DateShownToDate(const DateTime& shown);

// Sets every field of a Java date to `value`.
void SetJavaDate(erp::Object& java_date, const DateTime& value);

// Exactly 1 gives 1, every other value 0: 2 (the ERP's no), 0, 1.4 and Null. A value that is
// no number raises Error (kTypeMismatch).
std::uint8_t YesNoToFlag(const Variant& value);

}  // namespace qor::worker
