// A VISA backend whose resources a test lists one by one, for the discovery
// cases a bench file cannot express (unknown slots, odd replies, 300 boxes).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/visa/backend.h"

namespace fakevisa {

struct Resource {
    std::string name;
    ViUInt16 intfType = VI_INTF_VXI;
    ViInt16 slot = 1;
    ViUInt16 manufacturer = 0xC5A;
    ViInt16 crateLA = 0;
    ViInt16 la = 1;
    ViUInt16 model = 0x141;
    std::string idnReply; // answer to "*IDN?\n", terminator included
    std::string ip;
};

Resource crateModule(const std::string &name, ViUInt16 model, ViInt16 slot, ViInt16 crateLA = 1);
Resource usbBox(const std::string &name, const std::string &idnReply);
Resource lxiBox(const std::string &name, const std::string &ip, const std::string &idnReply);

class Backend final : public tv::visa::Backend {
public:
    explicit Backend(std::vector<Resource> resources);
    ~Backend() override;
    ViStatus prepare() override { return VI_SUCCESS; }
    unsigned long generation() const override { return 1; }
    std::vector<std::string> resources() const override;
    ViStatus open(const std::string &name, std::shared_ptr<tv::visa::Instrument> &instrument) override;

private:
    std::vector<Resource> resources_;
    std::map<std::string, std::shared_ptr<tv::visa::Instrument>> open_;
};

} // namespace fakevisa
