// The BUSINESSPARTNER definitions that the supplier, customer and address-link packages
// take: each task's column list held against the table of the table's definition.
#include <gtest/gtest.h>

#include "jobs/supplier/business_partner.h"

namespace {

namespace bp = quarn::jobs::business_partner;
using quarn::shell::ColumnDef;

// Checks the BUSINESSPARTNER column lists that business_partner hands out: destinationColumns for
// each of three writers, and linkSourceColumns for each of two address columns. Col holds one
// expected column. expectList compares a returned list with the expected one position by position,
// so both the set of columns and their order are checked. Every returned column must also have a
// numericScale of zero, a field that Col does not carry.
struct Col {
    std::string name;
    int flags, size, dataType, precision;
    bool nullable;
};

void expectList(const std::vector<ColumnDef>& got, const std::vector<Col>& want) {
    // ASSERT ends the test on a length mismatch, so the loop below never indexes past the end of
    // either list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].flags, want[i].flags);
        EXPECT_EQ(got[i].size, want[i].size);
        EXPECT_EQ(got[i].dataType, want[i].dataType);
        EXPECT_EQ(got[i].precision, want[i].precision);
        EXPECT_EQ(got[i].numericScale, 0);
        EXPECT_EQ(got[i].nullable, want[i].nullable);
    }
}

TEST(BusinessPartnerTable, EachWriterDeclaresItsOwnSetOrderAndTextType) {
    struct Case {
        bp::Writer writer;
        std::vector<Col> columns;  // in ordinal order
    };
    // SoldTo lists the Supplier columns in reverse order, puts SOLDTOADDRESSID before
    // BUSINESSPARTNERID, and gives its text columns type 130 where the other two writers give 129.
    // ShipTo drops CURRENCYCODE and puts POSTALADDRESSID before SHIPPINGADDRESSID.
    const std::vector<Case> cases = {
        {bp::Writer::Supplier,
         {{"BUSINESSPARTNERID", 16, 0, 131, 18, false},
          {"SHIPPINGADDRESSID", 120, 0, 131, 18, true},
          {"POSTALADDRESSID", 120, 0, 131, 18, true},
          {"CURRENCYCODE", 120, 3, 129, 0, true},
          {"NAME", 8, 32, 129, 0, false},
          {"KVQCUSTOMERCODE", 104, 20, 129, 0, true},
          {"KVQSUPPLIERCODE", 104, 20, 129, 0, true}}},
        {bp::Writer::SoldTo,
         {{"KVQSUPPLIERCODE", 104, 20, 130, 0, true},
          {"KVQCUSTOMERCODE", 104, 20, 130, 0, true},
          {"NAME", 8, 32, 130, 0, false},
          {"CURRENCYCODE", 120, 3, 130, 0, true},
          {"POSTALADDRESSID", 120, 0, 131, 18, true},
          {"SHIPPINGADDRESSID", 120, 0, 131, 18, true},
          {"SOLDTOADDRESSID", 120, 0, 131, 18, true},
          {"BUSINESSPARTNERID", 16, 0, 131, 18, false}}},
        {bp::Writer::ShipTo,
         {{"BUSINESSPARTNERID", 16, 0, 131, 18, false},
          {"POSTALADDRESSID", 120, 0, 131, 18, true},
          {"SHIPPINGADDRESSID", 120, 0, 131, 18, true},
          {"NAME", 8, 32, 129, 0, false},
          {"KVQCUSTOMERCODE", 104, 20, 129, 0, true},
          {"KVQSUPPLIERCODE", 104, 20, 129, 0, true}}},
    };
    for (const auto& c : cases) {
        // Labels any failure with the writer's numeric enum value.
        SCOPED_TRACE(static_cast<int>(c.writer));
        expectList(bp::destinationColumns(c.writer), c.columns);
    }
}

TEST(BusinessPartnerTable, LinkTasksReadTheIdAndOneAddressColumn) {
    // Each link list is the id column followed by the one address column asked for, with the same
    // attributes that column has in the writer lists.
    for (std::string address : {"POSTALADDRESSID", "SHIPPINGADDRESSID"})
        expectList(bp::linkSourceColumns(address),
                   {{"BUSINESSPARTNERID", 16, 0, 131, 18, false}, {address, 120, 0, 131, 18, true}});
}

}  // namespace
