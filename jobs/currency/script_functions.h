#pragma once
// The script functions of the currency package's transformation scripts. Scripts of
// other packages that read ERP numbers carry StrToNum word for word from here.
#include "shell/script_text.h"

namespace quarn::jobs::currency {

// Each function comes with the comment block that stands before it in a script.

// StrToNum(iNumStr): an ERP number (text with "." as decimal separator) as a Double,
// also where the machine's decimal separator is ",".
shell::Lines strToNumFunction();

// StrToDate(iDateStr): an ERP date (seconds since 1970-01-01 00:00:00 UTC) as the local
// date without time of day; reads the time zone bias once per run into LocalTimeBias.
shell::Lines strToDateFunction();

// GetLocalTimeBias(): the machine's base offset from UTC in minutes (0, with a warning
// record, when the registry value cannot be read).
shell::Lines getLocalTimeBiasFunction();

// LogMessage(iTaskName, iTitle, iErrorDesc, iErrorLevel, iNotes): one exception-log
// record under the caller's title.
shell::Lines logMessageFunction();

}  // namespace quarn::jobs::currency
