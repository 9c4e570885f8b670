/*
 * Writes each variable as its number plus a closing colon, list after list behind the fixed
 * prefix. The membership search relies on that colon, so each append has to write it.
 */
#include "iocp/registration.h"

void appendToRegistrationLine(std::string& line, RegistrationList list)
{
    for (const RegistrationGroup& group : list) {
        if (group.variables.empty())
            continue;
        // The first variable alone decides for the whole group; the empty test above keeps front()
        // valid.
        if (group.skipWhenRegistered && registersVariable(line, group.variables.front()))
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

// Looking for 4 in "Arn.Inicio:44:" searches for ":4:" and finds nothing.
bool registersVariable(const std::string& line, std::int32_t variable)
{
    // Every entry ends with a colon, and so does "Arn.Inicio:" before the first.
    return line.find(":" + std::to_string(variable) + ":") != std::string::npos;
}

void appendVariableOnce(std::string& line, std::int32_t variable)
{
    if (!registersVariable(line, variable))
        line += std::to_string(variable) + ":";
}
