#pragma once
// The address-link package: adds the missing links between the business partners and
// their postal and shipping addresses (BUSINESSPARTNERADDRESS), read from BUSINESSPARTNER.
#include <string_view>

#include "shell/data_tasks.h"
#include "shell/definition.h"

namespace quarn::jobs::links {

// Quarn_ImportAddressData.
const shell::PackageDefinition& addressLinkPackage();

// What the two link tasks differ in; everything else they share.
struct LinkTask {
    std::string_view name;
    std::string_view description;     // also the script's DTS_STEP
    std::int32_t sourceConnectionId;  // reads BUSINESSPARTNER
    std::int32_t destinationConnectionId;
    std::string_view exceptionFile;
    std::string_view addressColumn;   // the BUSINESSPARTNER column that holds the address id
};

// A link task: a data pump from BUSINESSPARTNER to BUSINESSPARTNERADDRESS whose script
// adds the pair of partner and address when the lookup FindKey does not find it.
shell::DataTaskDef addressLinkTask(const LinkTask& task);

// Task_Sub1 and Task_Sub4.
shell::DataTaskDef postalLinkTask();
shell::DataTaskDef deliveryLinkTask();

}  // namespace quarn::jobs::links
