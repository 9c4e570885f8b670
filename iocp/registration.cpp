#include "iocp/registration.h"

void AppendSubscription(std::string& line, PanelInstrument instrument) {
    switch (instrument) {
    case PanelInstrument::IAS: line += "59:"; break;
    case PanelInstrument::CLK: line += "2:3:4:602:"; break;
    case PanelInstrument::ALT: line += "72:74:"; break;
    case PanelInstrument::VSI: line += "63:"; break;
    case PanelInstrument::RMI: line += "23:26:79:47:56:44:53:37:"; break;
    case PanelInstrument::EADI: line += "75:77:847:848:849:850:856:790:791:792:613:1002:"; break;
    case PanelInstrument::EHSI:
        if (line.find(":79:") == std::string::npos) line += "79:";
        if (line.find(":847:") == std::string::npos) line += "847:848:849:850:856:";
        line += "41:43:52:105:29:45:";
        break;
    case PanelInstrument::TAS: line += "346:348:339:62:"; break;
    }
}

std::string BuildSubscription(const std::array<bool, 8>& shown) {
    std::string line = kSubscriptionStart;
    for (int i = 0; i < 8; ++i) {
        if (shown[static_cast<std::size_t>(i)]) AppendSubscription(line, static_cast<PanelInstrument>(i));
    }
    return line;
}
