/* tarvo_math: value-to-code conversion for the TARVO source module and two
 * verification checks. C ABI; the calibration record layout is shared with the
 * source driver and the panel program. */
#ifndef TARVO_MATH_H
#define TARVO_MATH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CALC_CHANNELS 16
#define CALC_RANGES 3
#define CALC_POINTS 4
#define CALC_ADC_POINTS 4

#define CALC_TAG_OLD 0x1234 /* points and codes valid, ADC coefficients not */
#define CALC_TAG 0xF141     /* complete record */

/* Offsets of the image that goes to the module's EEPROM. */
#define CALC_IMAGE_OFFSET 0x188
#define CALC_IMAGE_WORDS 984
#define CALC_IMAGE_BYTES 1968

#pragma pack(push, 1)
typedef struct CalcRecord {
    uint16_t codeI;                                         /* 0x000 */
    uint16_t codeU;                                         /* 0x002 */
    uint8_t reserved0[4];                                   /* 0x004 */
    double offset[CALC_CHANNELS][CALC_RANGES];              /* 0x008 */
    int32_t tag;                                            /* 0x188 */
    uint8_t reserved1[4];                                   /* 0x18C */
    double point[CALC_CHANNELS][CALC_RANGES][CALC_POINTS];  /* 0x190 */
    uint16_t code[CALC_CHANNELS][CALC_RANGES][CALC_POINTS]; /* 0x790 */
    double adcCoef[CALC_ADC_POINTS];                        /* 0x910 */
    uint8_t reserved2[4];                                   /* 0x930 */
    uint32_t checksum;                                      /* 0x934 */
} CalcRecord;
#pragma pack(pop)

#ifdef __cplusplus
#define TARVO_STATIC_ASSERT static_assert
#else
#define TARVO_STATIC_ASSERT _Static_assert
#endif
TARVO_STATIC_ASSERT(offsetof(CalcRecord, codeI) == 0, "codeI");
TARVO_STATIC_ASSERT(offsetof(CalcRecord, codeU) == 2, "codeU");
TARVO_STATIC_ASSERT(offsetof(CalcRecord, offset) == 8, "offset");
TARVO_STATIC_ASSERT(offsetof(CalcRecord, tag) == 0x188, "tag");
TARVO_STATIC_ASSERT(offsetof(CalcRecord, point) == 0x190, "point");
TARVO_STATIC_ASSERT(offsetof(CalcRecord, code) == 0x790, "code");
TARVO_STATIC_ASSERT(offsetof(CalcRecord, adcCoef) == 0x910, "adcCoef");
TARVO_STATIC_ASSERT(offsetof(CalcRecord, checksum) == 0x934, "checksum");
TARVO_STATIC_ASSERT(sizeof(CalcRecord) == 2360, "record size");
TARVO_STATIC_ASSERT(sizeof(CalcRecord) - CALC_IMAGE_OFFSET == CALC_IMAGE_BYTES, "image size");
TARVO_STATIC_ASSERT(CALC_IMAGE_BYTES == 2 * CALC_IMAGE_WORDS, "image words");

#if defined(_WIN32)
#define TARVO_MATH_API __declspec(dllexport)
#else
#define TARVO_MATH_API __attribute__((visibility("default")))
#endif

/* DAC code (1..65535) for a set value: mode 0 current in mA (range 0),
 * any other mode voltage in V (range 2). chan is 0..15; a null record or a
 * channel outside it gets the uncalibrated law. Only reads the record. */
TARVO_MATH_API int32_t tarvoMath_val2code(const CalcRecord *calc, int16_t mode, int16_t chan, double value);

/* 1 when |measured - nominal| (both cut to 7 significant digits) exceeds tolerance. */
TARVO_MATH_API int tarvoMath_povCheckValueAbs(double measured, double nominal, double tolerance, double *deviation);

/* 1 when the deviation in percent of base exceeds tolerance (percent); formats both as
 * fixed-width texts into buffers of at least 32 characters (either may be NULL). */
TARVO_MATH_API int tarvoMath_povCheckValueProc(double base, double nominal, double measured, double tolerance,
                                               char *toleranceText, char *deviationText);

/* "Встроенный" "CRC32=" and eight hex digits, code page 1251, 24 characters + zero. */
TARVO_MATH_API extern const char InternalCRC32[25];

#ifdef __cplusplus
}
#endif

#endif
