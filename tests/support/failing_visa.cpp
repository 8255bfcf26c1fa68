#include "tests/support/failing_visa.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/visa/backend.h"
#include "platform/visa/default_backend.h"

namespace testsupport {

namespace {

constexpr ViBusAddress kControl = 4, kSerial = 8, kRelays = 0x12;
constexpr ViUInt16 kResetBit = 0x0001;

int failAt = 0; // 0 = not armed
int seen = 0;
bool relaysFail = false;
bool resetsFail = false;

class FailingInstrument : public tv::visa::Instrument {
public:
    explicit FailingInstrument(std::shared_ptr<tv::visa::Instrument> inner) : inner_(std::move(inner)) {}
    std::string resourceName() const override { return inner_->resourceName(); }
    ViStatus getAttribute(ViAttr attr, void *value) override { return inner_->getAttribute(attr, value); }
    ViStatus in16(ViUInt16 space, ViBusAddress offset, ViUInt16 *value) override
    {
        return inner_->in16(space, offset, value);
    }
    ViStatus out16(ViUInt16 space, ViBusAddress offset, ViUInt16 value) override
    {
        if (failAt && (offset == kControl || offset == kSerial) && ++seen == failAt)
            return VI_ERROR_IO;
        if (relaysFail && offset == kRelays)
            return VI_ERROR_IO;
        if (resetsFail && offset == kControl && (value & kResetBit))
            return VI_ERROR_IO;
        return inner_->out16(space, offset, value);
    }
    ViStatus write(const char *data, ViUInt32 count, ViUInt32 *written) override
    {
        return inner_->write(data, count, written);
    }
    ViStatus read(char *buffer, ViUInt32 count, ViUInt32 *got) override { return inner_->read(buffer, count, got); }
    // The call's time-out belongs to the instrument that waits.
    void useTimeout(double seconds) override { inner_->useTimeout(seconds); }
    ViStatus clear() override { return inner_->clear(); }
    ViStatus readStatusByte(ViUInt16 *status) override { return inner_->readStatusByte(status); }

private:
    std::shared_ptr<tv::visa::Instrument> inner_;
};

class FailingBackend : public tv::visa::Backend {
public:
    ViStatus prepare() override { return inner() ? inner()->prepare() : VI_ERROR_SYSTEM_ERROR; }
    unsigned long generation() const override { return inner() ? inner()->generation() : 0; }
    std::vector<std::string> resources() const override
    {
        return inner() ? inner()->resources() : std::vector<std::string>{};
    }
    ViStatus open(const std::string &name, std::shared_ptr<tv::visa::Instrument> &instrument) override
    {
        std::shared_ptr<tv::visa::Instrument> real;
        const ViStatus st = inner() ? inner()->open(name, real) : VI_ERROR_RSRC_NFOUND;
        if (st >= 0)
            instrument = std::make_shared<FailingInstrument>(real);
        return st;
    }

private:
    static tv::visa::Backend *inner() { return tv::visa::defaultBackend(); }
};

FailingBackend backend;

} // namespace

void installFailingVisa()
{
    failAt = 0;
    seen = 0;
    relaysFail = false;
    resetsFail = false;
    tv::visa::setBackend(&backend);
}

void removeFailingVisa() { tv::visa::setBackend(nullptr); }

void failEepromWriteAt(int n)
{
    failAt = n;
    seen = 0;
}

int eepromWritesSeen() { return seen; }

void failOutputSwitching() { relaysFail = true; }

void failResets() { resetsFail = true; }

int FlashFailingOperator::confirmPopup(const std::string &title, const std::string &message)
{
    const int answer = ScriptedOperator::confirmPopup(title, message);
    if (answer && message == "Записать данные в флэш-ППЗУ?" && failAt_) {
        failEepromWriteAt(failAt_);
        failAt_ = 0;
    }
    return answer;
}

} // namespace testsupport
