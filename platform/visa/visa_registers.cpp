// Register access of 8 and 32 bits and block moves, over the instruments'
// 16-bit registers (see visa_extras.h).
#include "platform/visa/layer_state.h"
#include "platform/visa/visa_extras.h"

namespace tv::visa::own {

namespace {

using layer::Session;

ViStatus spaceArgument(ViUInt16 space) { return space == VI_A16_SPACE ? VI_SUCCESS : VI_ERROR_INV_SPACE; }

ViStatus read8(const Session &s, ViUInt16 space, ViBusAddress offset, ViUInt8 *value)
{
    ViUInt16 word = 0;
    const ViStatus status = s.instrument->in16(space, offset & ~ViBusAddress{1}, &word);
    if (status >= VI_SUCCESS)
        *value = static_cast<ViUInt8>((offset & 1) ? word & 0xFF : word >> 8);
    return status;
}

ViStatus read32(const Session &s, ViUInt16 space, ViBusAddress offset, ViUInt32 *value)
{
    if (offset % 4 != 0)
        return VI_ERROR_NSUP_ALIGN_OFFSET;
    ViUInt16 high = 0, low = 0;
    ViStatus status = s.instrument->in16(space, offset, &high);
    if (status >= VI_SUCCESS)
        status = s.instrument->in16(space, offset + 2, &low);
    if (status >= VI_SUCCESS)
        *value = (ViUInt32{high} << 16) | low;
    return status;
}

ViStatus write32(const Session &s, ViUInt16 space, ViBusAddress offset, ViUInt32 value)
{
    if (offset % 4 != 0)
        return VI_ERROR_NSUP_ALIGN_OFFSET;
    const ViStatus status = s.instrument->out16(space, offset, static_cast<ViUInt16>(value >> 16));
    if (status < VI_SUCCESS)
        return status;
    return s.instrument->out16(space, offset + 2, static_cast<ViUInt16>(value & 0xFFFF));
}

ViStatus read16(const Session &s, ViUInt16 space, ViBusAddress offset, ViUInt16 *value)
{
    return s.instrument->in16(space, offset, value);
}

ViStatus write16(const Session &s, ViUInt16 space, ViBusAddress offset, ViUInt16 value)
{
    return s.instrument->out16(space, offset, value);
}

// length elements of one width, each at the next address or, with the
// session's increment 0, all at the same one (a FIFO register).
template <typename T, typename Access>
ViStatus move(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, T *buffer, bool in, Access access)
{
    const ViStatus arguments = (!buffer && length > 0) ? VI_ERROR_INV_PARAMETER : spaceArgument(space);
    return layer::onInstrument(vi, arguments, [&](const Session &s) {
        const ViInt32 increment = in ? s.sourceIncrement : s.destinationIncrement;
        for (ViBusSize i = 0; i < length; ++i) {
            const ViStatus status = access(s, space, offset + (increment ? i * sizeof(T) : 0), buffer + i);
            if (status < VI_SUCCESS)
                return status;
        }
        return VI_SUCCESS;
    });
}

} // namespace

ViStatus viIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 *value)
{
    const ViStatus arguments = value ? spaceArgument(space) : VI_ERROR_INV_PARAMETER;
    return layer::onInstrument(vi, arguments, [&](const Session &s) { return read8(s, space, offset, value); });
}

ViStatus viIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 *value)
{
    const ViStatus arguments = value ? spaceArgument(space) : VI_ERROR_INV_PARAMETER;
    return layer::onInstrument(vi, arguments, [&](const Session &s) { return read32(s, space, offset, value); });
}

ViStatus viOut8(ViSession vi, ViUInt16 space, ViBusAddress, ViUInt8)
{
    const ViStatus arguments = spaceArgument(space);
    return layer::onInstrument(vi, arguments, [](const Session &) { return VI_ERROR_NSUP_WIDTH; });
}

ViStatus viOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 value)
{
    return layer::onInstrument(vi, spaceArgument(space),
                               [&](const Session &s) { return write32(s, space, offset, value); });
}

ViStatus viMoveIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViUInt8 *buffer)
{
    return move(vi, space, offset, length, buffer, true, read8);
}

ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViUInt16 *buffer)
{
    return move(vi, space, offset, length, buffer, true, read16);
}

ViStatus viMoveIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViUInt32 *buffer)
{
    return move(vi, space, offset, length, buffer, true, read32);
}

ViStatus viMoveOut8(ViSession vi, ViUInt16 space, ViBusAddress, ViBusSize length, const ViUInt8 *buffer)
{
    const ViStatus arguments = (!buffer && length > 0) ? VI_ERROR_INV_PARAMETER : spaceArgument(space);
    return layer::onInstrument(vi, arguments, [](const Session &) { return VI_ERROR_NSUP_WIDTH; });
}

ViStatus viMoveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, const ViUInt16 *buffer)
{
    return move(
        vi, space, offset, length, buffer, false,
        [](const Session &s, ViUInt16 sp, ViBusAddress at, const ViUInt16 *v) { return write16(s, sp, at, *v); });
}

ViStatus viMoveOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, const ViUInt32 *buffer)
{
    return move(
        vi, space, offset, length, buffer, false,
        [](const Session &s, ViUInt16 sp, ViBusAddress at, const ViUInt32 *v) { return write32(s, sp, at, *v); });
}

} // namespace tv::visa::own
