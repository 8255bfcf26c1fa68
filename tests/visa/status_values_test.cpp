// Every status value our VISA headers declare, against the numbers of the
// VISA library standard: a vendor's library returns those, and the program
// and the drivers compare what they get with our names.
#include "interfaces/visa.h"
#include "platform/visa/status_codes.h"
#include "platform/visa/status_names.h"
#include "platform/visa/visa_extras.h"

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
    // What the simulated bench's VISA library answers other clients.
    DECLARED(VI_SUCCESS_EVENT_DIS, 0x3FFF0003u),
    DECLARED(VI_SUCCESS_QUEUE_EMPTY, 0x3FFF0004u),
    DECLARED(VI_SUCCESS_TERM_CHAR, 0x3FFF0005u),
    DECLARED(VI_ERROR_NSUP_ATTR_STATE, 0xBFFF001Eu),
    DECLARED(VI_ERROR_ATTR_READONLY, 0xBFFF001Fu),
    DECLARED(VI_ERROR_INV_ACCESS_KEY, 0xBFFF0021u),
    DECLARED(VI_ERROR_INV_EVENT, 0xBFFF0026u),
    DECLARED(VI_ERROR_INV_MECH, 0xBFFF0027u),
    DECLARED(VI_ERROR_ABORT, 0xBFFF0030u),
    DECLARED(VI_ERROR_NSUP_ALIGN_OFFSET, 0xBFFF0070u),
    DECLARED(VI_ERROR_NSUP_WIDTH, 0xBFFF0076u),
    DECLARED(VI_ERROR_INV_LENGTH, 0xBFFF0083u),
};

TEST(VisaStatusValues, AreTheStandardNumbers)
{
    for (const Declared &status : kStatuses)
        EXPECT_EQ(static_cast<std::uint32_t>(status.ours), status.standard) << status.name;
}

TEST(VisaStatusValues, HaveTheirOwnNames)
{
    for (const Declared &status : kStatuses)
        EXPECT_STREQ(tv::visa::statusName(status.ours), status.name);
    EXPECT_STREQ(tv::visa::statusName(static_cast<ViStatus>(0xBFFF00A6u)), "VI_ERROR_CONN_LOST");
    EXPECT_STREQ(tv::visa::statusName(static_cast<ViStatus>(0xBFFF00A8u)), "VI_ERROR_NPERMISSION");
    // A driver's or a vendor's own status has no VISA name.
    for (const std::uint32_t own : {0xBFFA0001u, 0xBFFF9999u, 0xBFFFDEADu, 0x3FFF1234u})
        EXPECT_EQ(tv::visa::statusName(static_cast<ViStatus>(own)), nullptr) << own;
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
        // What the simulated bench's VISA library offers other clients.
        NUMBER(VI_ATTR_RSRC_CLASS, 0xBFFF0001u),
        NUMBER(VI_ATTR_RSRC_NAME, 0xBFFF0002u),
        NUMBER(VI_ATTR_RSRC_IMPL_VERSION, 0x3FFF0003u),
        NUMBER(VI_ATTR_RSRC_LOCK_STATE, 0x3FFF0004u),
        NUMBER(VI_ATTR_SEND_END_EN, 0x3FFF0016u),
        NUMBER(VI_ATTR_TERMCHAR, 0x3FFF0018u),
        NUMBER(VI_ATTR_SUPPRESS_END_EN, 0x3FFF0036u),
        NUMBER(VI_ATTR_TERMCHAR_EN, 0x3FFF0038u),
        NUMBER(VI_ATTR_SRC_INCREMENT, 0x3FFF0040u),
        NUMBER(VI_ATTR_DEST_INCREMENT, 0x3FFF0041u),
        NUMBER(VI_ATTR_MANF_NAME, 0xBFFF0072u),
        NUMBER(VI_ATTR_MODEL_NAME, 0xBFFF0077u),
        NUMBER(VI_ATTR_RM_SESSION, 0x3FFF00C4u),
        NUMBER(VI_ATTR_GPIB_PRIMARY_ADDR, 0x3FFF0172u),
        NUMBER(VI_ATTR_GPIB_SECONDARY_ADDR, 0x3FFF0173u),
        NUMBER(VI_ATTR_RSRC_MANF_NAME, 0xBFFF0174u),
        NUMBER(VI_ATTR_INTF_NUM, 0x3FFF0176u),
        NUMBER(VI_ATTR_TCPIP_DEVICE_NAME, 0xBFFF0199u),
        NUMBER(VI_ATTR_USB_SERIAL_NUM, 0xBFFF01A0u),
        NUMBER(VI_ATTR_USB_INTFC_NUM, 0x3FFF01A1u),
        NUMBER(VI_INTF_ASRL, 4u),
        NUMBER(VI_NO_SEC_ADDR, 0xFFFFu),
        NUMBER(VI_TMO_INFINITE, 0xFFFFFFFFu),
        NUMBER(VI_ALL_ENABLED_EVENTS, 0x3FFF7FFFu),
        NUMBER(VI_QUEUE, 1u),
        NUMBER(VI_HNDLR, 2u),
        NUMBER(VI_SUSPEND_HNDLR, 4u),
        NUMBER(VI_ALL_MECH, 0xFFFFu),
    };
    for (const Number &number : numbers)
        EXPECT_EQ(number.ours, number.standard) << number.name;
}

} // namespace
