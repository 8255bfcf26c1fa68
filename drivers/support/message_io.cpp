#include "drivers/support/message_io.h"

#include "platform/core/number_text.h"
#include "platform/visa/status_codes.h"
#include "drivers/support/plug_and_play.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace tv::drivers {

ViStatus openInstrument(ViConstRsrc resource, ViSession *vi, ViSession &rm, ViSession &session)
{
    if (!vi)
        return errorParameter(4);
    *vi = VI_NULL;
    if (!resource)
        return errorParameter(1);
    rm = VI_NULL;
    session = VI_NULL;
    ViStatus status = viOpenDefaultRM(&rm);
    if (status < VI_SUCCESS)
        return status;
    status = viOpen(rm, resource, VI_NULL, VI_NULL, &session);
    if (status < VI_SUCCESS)
        viClose(rm);
    return status;
}

ViStatus query(ViSession vi, const std::string &command, std::string &reply)
{
    reply.clear();
    ViUInt32 written = 0;
    const ViStatus wrote = viWrite(vi, command.data(), static_cast<ViUInt32>(command.size()), &written);
    if (wrote < VI_SUCCESS)
        return wrote;
    char chunk[256];
    while (reply.size() < kLongestReply) {
        ViUInt32 got = 0;
        const ViStatus status = viRead(vi, chunk, sizeof chunk, &got);
        if (status < VI_SUCCESS) {
            // A reply that comes after all would answer the next query.
            viClear(vi);
            return status;
        }
        reply.append(chunk, std::min<std::size_t>(got, sizeof chunk));
        if (status != VI_SUCCESS_MAX_CNT)
            return VI_SUCCESS;
    }
    viClear(vi);
    reply.clear();
    return kErrorInvalidResponse;
}

std::string numberText(double value) { return tv::generalText(value, 10); }

std::string withoutLineEnd(std::string reply)
{
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
        reply.pop_back();
    return reply;
}

bool parseNumbers(const std::string &reply, std::vector<double> &values)
{
    std::istringstream in(withoutLineEnd(reply));
    std::string field;
    while (std::getline(in, field, ',')) {
        const std::optional<double> v = readNumber(field);
        if (!v)
            return false;
        values.push_back(*v);
    }
    return !values.empty();
}

std::string identificationModel(const std::string &reply)
{
    const auto first = reply.find(',');
    if (first == std::string::npos)
        return {};
    const auto second = reply.find(',', first + 1);
    return reply.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

int instrumentError(const std::string &reply)
{
    if (reply.rfind("ERR ", 0) != 0)
        return 0;
    const int code = std::atoi(reply.c_str() + 4);
    return code > 0 ? code : 1;
}

} // namespace tv::drivers
