// Every status value our VISA headers declare, against the numbers of the
// VISA library standard: a vendor's library returns those, and the program
// and the drivers compare what they get with our names.
#include "interfaces/visa.h"
#include "platform/visa/status_codes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Declared {
    const char *name;
    ViStatus ours;
    std::uint32_t standard;
};

#define DECLARED(name, standard)                                                                                       \
    {                                                                                                                  \
#name, name, standard                                                                                          \
    }

const Declared kStatuses[] = {
    DECLARED(VI_SUCCESS, 0x00000000u),
    DECLARED(VI_SUCCESS_MAX_CNT, 0x3FFF0006u),
    DECLARED(VI_SUCCESS_DEV_NPRESENT, 0x3FFF007Du),
    DECLARED(VI_WARN_NULL_OBJECT, 0x3FFF0082u),
    DECLARED(VI_WARN_NSUP_ATTR_STATE, 0x3FFF0084u),
    DECLARED(VI_ERROR_SYSTEM_ERROR, 0xBFFF0000u),
    DECLARED(VI_ERROR_INV_OBJECT, 0xBFFF000Eu),
    DECLARED(VI_ERROR_RSRC_LOCKED, 0xBFFF000Fu),
    DECLARED(VI_ERROR_INV_EXPR, 0xBFFF0010u),
    DECLARED(VI_ERROR_RSRC_NFOUND, 0xBFFF0011u),
    DECLARED(VI_ERROR_INV_RSRC_NAME, 0xBFFF0012u),
    DECLARED(VI_ERROR_INV_ACC_MODE, 0xBFFF0013u),
    DECLARED(VI_ERROR_TMO, 0xBFFF0015u),
    DECLARED(VI_ERROR_NSUP_ATTR, 0xBFFF001Du),
    DECLARED(VI_ERROR_INV_LOCK_TYPE, 0xBFFF0020u),
    DECLARED(VI_ERROR_ALLOC, 0xBFFF003Cu),
    DECLARED(VI_ERROR_IO, 0xBFFF003Eu),
    DECLARED(VI_ERROR_INV_FMT, 0xBFFF003Fu),
    DECLARED(VI_ERROR_NSUP_FMT, 0xBFFF0041u),
    DECLARED(VI_ERROR_INV_SPACE, 0xBFFF004Eu),
    DECLARED(VI_ERROR_INV_OFFSET, 0xBFFF0051u),
    DECLARED(VI_ERROR_NSUP_OPER, 0xBFFF0067u),
    DECLARED(VI_ERROR_INV_PARAMETER, 0xBFFF0078u),
    DECLARED(VI_ERROR_SESN_NLOCKED, 0xBFFF009Cu),
};

TEST(VisaStatusValues, AreTheStandardNumbers)
{
    for (const Declared &status : kStatuses)
        EXPECT_EQ(static_cast<std::uint32_t>(status.ours), status.standard) << status.name;
}

TEST(VisaStatusValues, WarningsAreSuccessAndErrorsAreNegative)
{
    for (const Declared &status : kStatuses) {
        const bool error = (status.standard & 0x80000000u) != 0;
        EXPECT_EQ(status.ours < VI_SUCCESS, error) << status.name;
    }
}

} // namespace

namespace {

struct Number {
    const char *name;
    std::uint32_t ours;
    std::uint32_t standard;
};

#define NUMBER(name, standard)                                                                                         \
    {                                                                                                                  \
#name, static_cast < std::uint32_t>(name), standard                                                            \
    }

TEST(VisaStatusValues, AttributesAndModesAreTheStandardNumbers)
{
    const Number numbers[] = {
        NUMBER(VI_ATTR_INTF_TYPE, 0x3FFF0171u),
        NUMBER(VI_ATTR_SLOT, 0x3FFF00E8u),
        NUMBER(VI_ATTR_MANF_ID, 0x3FFF00D9u),
        NUMBER(VI_ATTR_MODEL_CODE, 0x3FFF00DFu),
        NUMBER(VI_ATTR_MAINFRAME_LA, 0x3FFF0070u),
        NUMBER(VI_ATTR_VXI_LA, 0x3FFF00D5u),
        NUMBER(VI_ATTR_TCPIP_ADDR, 0xBFFF0195u),
        NUMBER(VI_ATTR_TMO_VALUE, 0x3FFF001Au),
        NUMBER(VI_INTF_GPIB, 1u),
        NUMBER(VI_INTF_VXI, 2u),
        NUMBER(VI_INTF_GPIB_VXI, 3u),
        NUMBER(VI_INTF_TCPIP, 6u),
        NUMBER(VI_INTF_USB, 7u),
        NUMBER(VI_A16_SPACE, 1u),
        NUMBER(VI_NO_LOCK, 0u),
        NUMBER(VI_EXCLUSIVE_LOCK, 1u),
        NUMBER(VI_SHARED_LOCK, 2u),
        NUMBER(VI_TMO_IMMEDIATE, 0u),
        NUMBER(VI_FIND_BUFLEN, 256u),
    };
    for (const Number &number : numbers)
        EXPECT_EQ(number.ours, number.standard) << number.name;
}

} // namespace
