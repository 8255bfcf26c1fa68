/*
 * Runs multimeters that answer every command with a reply, either directly or as a mezzanine
 * reached through a carrier's session. Commands go through send(), which picks the route and turns
 * error replies into statuses. Accepted settings are mirrored in a Session record for each open
 * session, and from them the driver works out how long a measurement may take and how many
 * readings the caller expects. readings() uses both: it lengthens the time-out for one exchange,
 * then copies out the values. A mezzanine has to be attached with connect() before its commands
 * can go anywhere.
 */
#include "drivers/support/meter_driver.h"

#include "drivers/support/message_io.h"
#include "platform/core/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace tv::drivers {

namespace {

constexpr double kOverloadLimit = 9.0e37;
// A power-line cycle at 50 Hz (the longer of the two mains), what each
// reading takes beyond its integration at the most, and how long the meter
// waits for a trigger other than the immediate one before it gives up.
constexpr double kLinePeriod = 0.02;
constexpr double kReadingOverhead = 0.01;
constexpr double kMeterGivesUp = 10.0;
// Just under the largest 32-bit value, so that a lengthened time-out neither wraps round nor turns
// into VISA's infinite one.
constexpr double kMostMilliseconds = 4.0e9;
constexpr const char *kCarrierIdentification = "KASTELINOR,KORBUS";

// Maps the number of an "ERR <n>" reply to a driver status; numbers not listed count as a rejected
// command.
ViStatus fromInstrument(int error)
{
    switch (error) {
    case 0: return VI_SUCCESS;
    case 2: return kErrorLimits;
    case 3: return kErrorNotStarted;
    case 4: return VI_ERROR_TMO;
    case 5: return kErrorNoMezzanine;
    default: return kErrorRejected;
    }
}

} // namespace

// The pointer leads into the map and stays good until close() erases that session; nullptr means
// the session is not open here.
MeterDriver::Session *MeterDriver::find(ViSession vi)
{
    const auto found = sessions_.find(vi);
    return found == sessions_.end() ? nullptr : &found->second;
}

// Sends one command and checks its answer. With a reply pointer the answer is handed back as it
// came; without one it has to be "OK".
ViStatus MeterDriver::send(ViSession vi, const std::string &command, std::string *reply)
{
    Session *s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    std::string answer;
    ViStatus status = VI_SUCCESS;
    if (family_.onMezzanine) {
        if (!s->carrier)
            return kErrorNotConnected;
        // The prefix tells the carrier which position to pass the command to: "CONF VOLT" for
        // position 2 travels as "M2:CONF VOLT".
        status = query(s->carrier, "M" + std::to_string(s->position) + ":" + command, answer);
    } else {
        status = query(vi, command, answer);
    }
    if (status < VI_SUCCESS)
        return status;
    // An error answer comes before any other reading of the reply, so "ERR 3" gives
    // kErrorNotStarted even where the caller wanted data.
    if (const int error = instrumentError(answer))
        return fromInstrument(error);
    if (reply)
        *reply = answer;
    else if (answer != "OK")
        return kErrorInvalidResponse;
    return VI_SUCCESS;
}

ViStatus MeterDriver::init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession *vi)
{
    ViSession rm = VI_NULL;
    ViSession session = VI_NULL;
    ViStatus status = openInstrument(resource, vi, rm, session);
    if (status < VI_SUCCESS)
        return status;
    // Recorded before the checks, because reset() and close() below look the session up.
    sessions_[session] = Session{rm};
    // A mezzanine multimeter opens its carrier; it is identified at connect.
    if (idQuery) {
        std::string reply;
        status = query(session, "*IDN?", reply);
        if (status >= VI_SUCCESS) {
            // A mezzanine's session leads to its carrier, so the carrier's name is expected; a
            // meter of its own must give the exact model.
            const bool known = family_.onMezzanine ? reply.rfind(kCarrierIdentification, 0) == 0
                                                   : identificationModel(reply) == family_.identification;
            if (!known)
                status = kErrorFailId;
        }
    }
    // Left out for a mezzanine, which has no carrier position yet, so the command would end in
    // kErrorNotConnected.
    if (status >= VI_SUCCESS && reset && !family_.onMezzanine)
        status = this->reset(session);
    if (status < VI_SUCCESS) {
        // Drops the record and closes both VISA sessions; *vi is still VI_NULL from
        // openInstrument.
        close(session);
        return status;
    }
    *vi = session;
    return VI_SUCCESS;
}

ViStatus MeterDriver::close(ViSession vi)
{
    Session *s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    // Copied before erase destroys the record. A connected carrier is not closed, since its
    // session was opened by the caller.
    const ViSession rm = s->rm;
    sessions_.erase(vi);
    viClose(vi);
    viClose(rm);
    return VI_SUCCESS;
}

ViStatus MeterDriver::reset(ViSession vi)
{
    const ViStatus status = send(vi, "*RST");
    if (status >= VI_SUCCESS) {
        // Once the meter has accepted the reset, the mirrored settings return to their defaults
        // too. The resource manager and the carrier position describe the connection and not the
        // meter's settings, so they are carried over; without them the session could be neither
        // closed properly nor used.
        Session &s = *find(vi);
        const ViSession rm = s.rm, carrier = s.carrier;
        const int position = s.position;
        s = Session{};
        s.rm = rm;
        s.carrier = carrier;
        s.position = position;
    }
    return status;
}

ViStatus MeterDriver::errorMessage(ViStatus status, ViChar message[256]) const
{
    return meterStatusText(status, message, family_.language);
}

// Reads a comma-separated list, and looks at the fields again only if that fails, to tell a
// non-finite reading from a malformed reply. Success means at least one value. After a failure the
// vector may hold the fields that came before the bad one.
ViStatus parseReadings(const std::string &reply, std::vector<double> &values)
{
    if (parseNumbers(reply, values))
        return VI_SUCCESS;
    std::istringstream fields(withoutLineEnd(reply));
    for (std::string field; std::getline(fields, field, ',');)
        if (isNonFiniteNumber(field))
            return kErrorNotANumber;
    return kErrorInvalidResponse;
}

ViStatus meterStatusText(ViStatus status, ViChar message[256], Language language)
{
    const bool russian = language == Language::Russian;
    // The driver's own statuses, worded in the requested language.
    const OwnTexts own = {
        {kErrorOverload,
         russian ? "Перегрузка: измеряемая величина вне диапазона" : "Overload: reading beyond the range"},
        {kErrorRejected, russian ? "Прибор отверг команду" : "The instrument rejected the command"},
        {kErrorLimits, russian ? "Значение вне пределов прибора" : "Value outside the instrument's limits"},
        {kErrorNotStarted, russian ? "Измерение не запущено" : "No measurement was started"},
        {kErrorNoMezzanine,
         russian ? "В этой позиции носителя нет мезонина-мультиметра"
                 : "No multimeter mezzanine at that carrier position"},
        {kErrorNotConnected,
         russian ? "Мультиметр не подключён к мезонину носителя" : "The multimeter is not connected to its carrier"},
        {kErrorNotANumber,
         russian ? "Отсчёт прибора не является конечным числом" : "The reading is not a finite number"},
    };
    return writeStatusText(status, message, language, own);
}

// Attaches an opened multimeter session to a position of a carrier. Failures before the position
// is recorded leave an earlier connection as it was; later ones leave the session unconnected.
ViStatus MeterDriver::connect(ViSession vi, ViSession carrier, ViInt16 position, ViInt16 idQuery, ViInt16 reset)
{
    Session *s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    if (position < 1 || position > 4)
        return errorParameter(3);
    std::string reply;
    // Asked of the carrier directly and not through send(), which needs the connection that is
    // only being made here.
    ViStatus status = query(carrier, "MEZ? " + std::to_string(position), reply);
    // An invalid session here is the carrier's, as vi was found above, so it is reported as the
    // second argument.
    if (status < VI_SUCCESS)
        return status == VI_ERROR_INV_OBJECT ? errorParameter(2) : status;
    if (const int error = instrumentError(reply))
        return fromInstrument(error);
    int present = 0;
    int type = 0;
    if (std::sscanf(reply.c_str(), "%d,%d", &present, &type) != 2)
        return kErrorInvalidResponse;
    // The reply is decimal, so the accepted type 0x20 arrives as 32: "1,32" passes, "0,32" does
    // not.
    if (!present || type != 0x20)
        return kErrorNoMezzanine;
    // Set before the identification and the reset, as send() takes its route from these two
    // fields.
    s->carrier = carrier;
    s->position = position;
    if (idQuery) {
        status = send(vi, "*IDN?", &reply);
        if (status >= VI_SUCCESS && identificationModel(reply) != family_.identification)
            status = kErrorFailId;
    }
    if (status >= VI_SUCCESS && reset)
        status = this->reset(vi);
    // Undoes the connection, so that later commands fail with kErrorNotConnected and do not reach
    // a module that was not accepted.
    if (status < VI_SUCCESS) {
        s->carrier = VI_NULL;
        s->position = 0;
    }
    return status;
}

// Returns string literals, so the pointer may be kept in a Session for as long as needed.
const char *MeterDriver::quantityName(ViInt16 code) const
{
    if (code == family_.voltCode)
        return "VOLT";
    if (code == family_.currCode)
        return "CURR";
    if (code == family_.fresCode)
        return "FRES";
    return nullptr;
}

// parameter is the place of the function code in the caller's argument list, used when the code is
// unknown. The name is remembered only after the meter accepted it; read() and reconfigure() rely
// on it.
ViStatus MeterDriver::function(ViSession vi, ViInt16 code, int parameter)
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    const char *name = quantityName(code);
    if (!name)
        return errorParameter(parameter);
    const ViStatus status = send(vi, std::string("CONF ") + name);
    if (status >= VI_SUCCESS)
        find(vi)->function = name;
    return status;
}

// Sends CONF again for the function already remembered, without changing the record.
ViStatus MeterDriver::reconfigure(ViSession vi)
{
    Session *s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    return send(vi, std::string("CONF ") + s->function);
}

ViStatus MeterDriver::range(ViSession vi, Quantity quantity, ViInt16 autoRange, ViReal64 range)
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    // Listed in the order of Quantity's values, which serve as the index; a fixed voltage range of
    // 10 goes out as "RANG VOLT 10".
    static const char *const names[] = {"VOLT", "CURR", "FRES"};
    const std::string name = names[static_cast<int>(quantity)];
    if (autoRange)
        return send(vi, "RANG " + name + " AUTO");
    if (!std::isfinite(range) || range <= 0.0)
        return errorParameter(3);
    return send(vi, "RANG " + name + " " + numberText(range));
}

ViStatus MeterDriver::nplc(ViSession vi, Quantity quantity, ViReal64 cycles)
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    if (!std::isfinite(cycles) || cycles <= 0.0)
        return errorParameter(2);
    static const char *const names[] = {"VOLT", "CURR", "FRES"};
    const ViStatus status =
        send(vi, std::string("NPLC ") + names[static_cast<int>(quantity)] + " " + numberText(cycles));
    // Mirrored only on success, because measurementSeconds() works with the cycles the meter
    // really uses.
    if (status >= VI_SUCCESS)
        find(vi)->nplc[static_cast<int>(quantity)] = cycles;
    return status;
}

// Without a quantity in the command the setting covers all three, so all three mirrored values
// change together.
ViStatus MeterDriver::nplcAll(ViSession vi, ViReal64 cycles)
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    if (!std::isfinite(cycles) || cycles <= 0.0)
        return errorParameter(2);
    const ViStatus status = send(vi, "NPLC " + numberText(cycles));
    if (status >= VI_SUCCESS)
        std::fill(std::begin(find(vi)->nplc), std::end(find(vi)->nplc), cycles);
    return status;
}

ViStatus MeterDriver::triggerCount(ViSession vi, ViInt32 count)
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    if (count < 1)
        return errorParameter(2);
    const ViStatus status = send(vi, "TRIG:COUN " + std::to_string(count));
    // Serves twice later: as a factor in the expected duration and as the limit on readings
    // written to the caller's array.
    if (status >= VI_SUCCESS)
        find(vi)->triggerCount = count;
    return status;
}

// The delay is mirrored for the duration estimate. An automatic delay counts as 0 there, leaving
// it to be covered by the session's own time-out, which is added on top.
ViStatus MeterDriver::triggerDelay(ViSession vi, ViInt16 autoDelay, ViReal64 seconds)
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    if (autoDelay) {
        const ViStatus status = send(vi, "TRIG:DEL AUTO");
        if (status >= VI_SUCCESS)
            find(vi)->triggerDelay = 0.0;
        return status;
    }
    if (!std::isfinite(seconds) || seconds < 0.0)
        return errorParameter(3);
    const ViStatus status = send(vi, "TRIG:DEL " + numberText(seconds));
    if (status >= VI_SUCCESS)
        find(vi)->triggerDelay = seconds;
    return status;
}

ViStatus MeterDriver::triggerSource(ViSession vi, ViInt16 source, ViInt16 slope)
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    if (source < 0)
        return errorParameter(2);
    if (slope < 0 || slope > 1)
        return errorParameter(3);
    const ViStatus status = send(vi, "TRIG:SOUR " + std::to_string(source));
    // Source 0 is the immediate trigger. With any other the start cannot be foreseen, so the
    // estimate becomes the time after which the meter gives up.
    if (status >= VI_SUCCESS)
        find(vi)->immediate = source == 0;
    return status;
}

ViStatus MeterDriver::initiate(ViSession vi) { return send(vi, "INIT"); }

// Estimates how long the meter needs before it answers. With a delay of 0.5 s, 3 readings and 10
// cycles each, that is 0.5 + 3 * (10 * 0.02 + 0.01) = 1.13 s.
double MeterDriver::measurementSeconds(const Session &s, const char *function)
{
    // The same order as the nplc array: 0 voltage, 1 current, 2 four-wire resistance.
    const int f = std::string(function) == "CURR" ? 1 : std::string(function) == "FRES" ? 2 : 0;
    if (!s.immediate)
        return kMeterGivesUp;
    return s.triggerDelay + s.triggerCount * (s.nplc[f] * kLinePeriod + kReadingOverhead);
}

// Shared end of fetch(), read() and measure(): one query with a lengthened time-out, then the
// values. seconds is the time the meter may spend before it answers.
ViStatus MeterDriver::readings(ViSession vi, const std::string &command, ViReal64 *out, ViInt32 *count, double seconds)
{
    Session *s = find(vi);
    if (!s)
        return VI_ERROR_INV_OBJECT;
    const int wanted = s->triggerCount;
    // The meter takes the query at once and answers when it has measured:
    // its session waits that much longer for the reply, then has its own
    // time-out back.
    const ViSession talking = family_.onMezzanine ? s->carrier : vi;
    ViUInt32 own = 0;
    // Left alone if the time-out cannot be read, or is infinite already, where adding to it would
    // only shorten the wait.
    const bool raise =
        talking != VI_NULL && viGetAttribute(talking, VI_ATTR_TMO_VALUE, &own) >= VI_SUCCESS && own != 0xFFFFFFFFu;
    // The measuring time is added to the session's own time-out: 2000 ms and 1.5 s give 3500 ms.
    if (raise)
        viSetAttribute(talking, VI_ATTR_TMO_VALUE,
                       static_cast<ViAttrState>(std::min(kMostMilliseconds, own + std::ceil(seconds * 1000.0))));
    std::string reply;
    const ViStatus status = send(vi, command, &reply);
    // Restored before the status is examined, so a failed query does not leave the long wait
    // behind. For a mezzanine this is the carrier's session, which others may be using.
    if (raise)
        viSetAttribute(talking, VI_ATTR_TMO_VALUE, own);
    if (status < VI_SUCCESS)
        return status;
    std::vector<double> values;
    if (const ViStatus parsed = parseReadings(reply, values); parsed < VI_SUCCESS)
        return parsed;
    // The smaller of what was asked for and what came, so extra values in a reply are dropped and
    // not written past the caller's array.
    const int n = std::min<int>(wanted, static_cast<int>(values.size()));
    bool overload = false;
    for (int i = 0; i < n; ++i) {
        out[i] = values[i];
        overload = overload || std::fabs(values[i]) >= kOverloadLimit;
    }
    if (count)
        *count = n;
    // The readings and their count are delivered in full even when one of them is an overload.
    return overload ? kErrorOverload : VI_SUCCESS;
}

ViStatus MeterDriver::fetch(ViSession vi, ViInt32 timeoutMs, ViReal64 *readingsOut, ViInt32 *count)
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    if (timeoutMs < 0)
        return errorParameter(2);
    if (!readingsOut)
        return errorParameter(3);
    if (!count)
        return errorParameter(4);
    // The meter gets the wait in seconds and the session waits that much longer: 2500 ms becomes
    // "FETC? 2.5" with 2.5 s added to the time-out.
    return readings(vi, "FETC? " + numberText(timeoutMs / 1000.0), readingsOut, count, timeoutMs / 1000.0);
}

ViStatus MeterDriver::read(ViSession vi, ViInt32 *count, ViReal64 *readingsOut)
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    if (!count)
        return errorParameter(2);
    if (!readingsOut)
        return errorParameter(3);
    // The wait follows the function last configured, as READ? names none itself.
    return readings(vi, "READ?", readingsOut, count, measurementSeconds(*find(vi), find(vi)->function));
}

ViStatus MeterDriver::measure(ViSession vi, ViInt16 code, ViReal64 *reading)
{
    if (!find(vi))
        return VI_ERROR_INV_OBJECT;
    const char *name = quantityName(code);
    if (!name)
        return errorParameter(2);
    if (!reading)
        return errorParameter(3);
    // One reading whatever the trigger count: the caller has room for one.
    Session *s = find(vi);
    const int triggerCount = s->triggerCount;
    // Lowered in the record alone, for the length of this call: both the duration estimate and the
    // limit in readings() then work with one reading. The old count is put back whether or not the
    // query succeeded.
    s->triggerCount = 1;
    ViInt32 count = 0;
    const ViStatus status = readings(vi, std::string("MEAS? ") + name, reading, &count, measurementSeconds(*s, name));
    s->triggerCount = triggerCount;
    return status;
}

} // namespace tv::drivers
