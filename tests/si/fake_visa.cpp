/*
 * Answers VISA calls from a list of resources held in memory, so that discovery can run without
 * hardware. Constructing a Backend installs it through setBackend and destroying it uninstalls it,
 * so it has to live as long as the code under test makes calls. open() turns a listed resource
 * into an Instrument holding its own copy of the data. There a write prepares the reply and later
 * reads use it up.
 */
#include "tests/si/fake_visa.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fakevisa {

namespace {

class Instrument final : public tv::visa::Instrument {
public:
    explicit Instrument(Resource r) : r_(std::move(r)) {}
    std::string resourceName() const override { return r_.name; }

    ViStatus getAttribute(ViAttr attr, void *value) override
    {
        // The caller's variable must match the attribute: 16 bits for the numbers, and
        // VI_FIND_BUFLEN characters for the address.
        switch (attr) {
        case VI_ATTR_INTF_TYPE: *static_cast<ViUInt16 *>(value) = r_.intfType; return VI_SUCCESS;
        case VI_ATTR_SLOT: *static_cast<ViInt16 *>(value) = r_.slot; return VI_SUCCESS;
        case VI_ATTR_MANF_ID: *static_cast<ViUInt16 *>(value) = r_.manufacturer; return VI_SUCCESS;
        case VI_ATTR_MAINFRAME_LA: *static_cast<ViInt16 *>(value) = r_.crateLA; return VI_SUCCESS;
        case VI_ATTR_VXI_LA: *static_cast<ViInt16 *>(value) = r_.la; return VI_SUCCESS;
        case VI_ATTR_MODEL_CODE: *static_cast<ViUInt16 *>(value) = r_.model; return VI_SUCCESS;
        case VI_ATTR_TCPIP_ADDR:
            if (r_.intfType != VI_INTF_TCPIP)
                return VI_ERROR_NSUP_ATTR;
            std::snprintf(static_cast<char *>(value), VI_FIND_BUFLEN, "%s", r_.ip.c_str());
            return VI_SUCCESS;
        default: return VI_ERROR_NSUP_ATTR;
        }
    }

    ViStatus write(const char *data, ViUInt32 count, ViUInt32 *written) override
    {
        // Crate modules take no text commands; only USB and network boxes do.
        if (r_.intfType != VI_INTF_USB && r_.intfType != VI_INTF_TCPIP)
            return VI_ERROR_NSUP_OPER;
        // The command must match exactly, newline included. Anything else discards an unread
        // earlier reply, and the next read times out.
        pending_ = std::string(data, count) == "*IDN?\n" ? r_.idnReply : std::string();
        if (written)
            *written = count;
        return VI_SUCCESS;
    }

    ViStatus read(char *buffer, ViUInt32 count, ViUInt32 *got) override
    {
        if (pending_.empty())
            return VI_ERROR_TMO;
        // A short buffer gets the first part and the rest waits: 40 bytes read 16 at a time arrive
        // as 16, 16 and 8, with VI_SUCCESS each time.
        const ViUInt32 n = std::min<ViUInt32>(count, static_cast<ViUInt32>(pending_.size()));
        std::memcpy(buffer, pending_.data(), n);
        pending_.erase(0, n);
        if (got)
            *got = n;
        return VI_SUCCESS;
    }

private:
    Resource r_;
    std::string pending_;
};

} // namespace

Resource crateModule(const std::string &name, ViUInt16 model, ViInt16 slot, ViInt16 crateLA)
{
    Resource r;
    r.name = name;
    r.model = model;
    r.slot = slot;
    r.crateLA = crateLA;
    return r;
}

Resource usbBox(const std::string &name, const std::string &idnReply)
{
    Resource r;
    r.name = name;
    r.intfType = VI_INTF_USB;
    // A box has no crate slot, and -1 stands for unknown.
    r.slot = -1;
    r.idnReply = idnReply;
    return r;
}

Resource lxiBox(const std::string &name, const std::string &ip, const std::string &idnReply)
{
    Resource r = usbBox(name, idnReply);
    r.intfType = VI_INTF_TCPIP;
    r.ip = ip;
    return r;
}

Backend::Backend(std::vector<Resource> resources) : resources_(std::move(resources)) { tv::visa::setBackend(this); }

Backend::~Backend() { tv::visa::setBackend(nullptr); }

std::vector<std::string> Backend::resources() const
{
    std::vector<std::string> names;
    for (const Resource &r : resources_)
        names.push_back(r.name);
    return names;
}

ViStatus Backend::open(const std::string &name, std::shared_ptr<tv::visa::Instrument> &instrument)
{
    // Opening a name again returns the same object, along with any reply still unread in it.
    auto known = open_.find(name);
    if (known != open_.end()) {
        instrument = known->second;
        return VI_SUCCESS;
    }
    for (const Resource &r : resources_) {
        if (r.name == name) {
            instrument = std::make_shared<Instrument>(r);
            open_[name] = instrument;
            return VI_SUCCESS;
        }
    }
    return VI_ERROR_RSRC_NFOUND;
}

} // namespace fakevisa
