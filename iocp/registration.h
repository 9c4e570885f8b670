// The registration line that tells the server which variables to send.
#pragma once

#include <array>
#include <string>

// Start of every registration line.
inline constexpr const char* kSubscriptionStart = "Arn.Inicio:";

// The eight instruments in the order their variable lists are appended.
enum class PanelInstrument { IAS = 0, CLK, ALT, VSI, RMI, EADI, EHSI, TAS };

// Appends the variable list of one shown instrument to a registration line being
// built. The EHSI's list leaves out 79 and 847…856 when the line already holds
// ":79:" or ":847:" (registered by the RMI or the EADI before it).
void AppendSubscription(std::string& line, PanelInstrument instrument);

// The whole registration line for the given shown flags, indexed by
// PanelInstrument (IAS, CLK, ALT, VSI, RMI, EADI, EHSI, TAS), without line end.
std::string BuildSubscription(const std::array<bool, 8>& shown);
