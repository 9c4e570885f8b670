#include "iocp/registration.h"

void appendToRegistrationLine(std::string& line, RegistrationList list)
{
    for (const RegistrationGroup& group : list) {
        if (group.variables.empty())
            continue;
        if (group.skipWhenRegistered &&
            line.find(":" + std::to_string(group.variables.front()) + ":") != std::string::npos)
            continue;
        for (const std::int32_t variable : group.variables)
            line += std::to_string(variable) + ":";
    }
}

std::string buildRegistrationLine(std::span<const RegistrationList> shownLists)
{
    std::string line = kRegistrationLineStart;
    for (const RegistrationList& list : shownLists)
        appendToRegistrationLine(line, list);
    return line;
}
