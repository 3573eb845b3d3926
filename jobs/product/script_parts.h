#pragma once
// Pieces of Main that several transformation scripts of the product package share.
#include <string>

#include "shell/script_text.h"

namespace quarn::jobs::product {

// `lFound` = whether the lookup FindKey, executed with the keys, yields a row; its
// result is kept in the variable named.
shell::Lines findKey(const std::string& resultVariable, const std::string& keys);

// The result by `lFound`: the update query for a row found, else the insert query;
// then the end of Main.
shell::Lines updateOrInsert();

}  // namespace quarn::jobs::product
