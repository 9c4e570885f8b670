// The registration line that tells the server which variables to send.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Start of every registration line.
inline constexpr const char* kRegistrationLineStart = "Arn.Inicio:";

// Part of one instrument's variable list. A group that is skipped when
// registered is left out when the line already holds its first variable
// (with a colon on both sides, which the "Arn.Inicio:" prefix gives a first
// entry): the EHSI's heading and deviation variables, which the RMI and the
// EADI register before it.
struct RegistrationGroup {
    std::span<const std::int32_t> variables;
    bool skipWhenRegistered = false;
};

// One instrument's variable list, as its groups in order.
using RegistrationList = std::span<const RegistrationGroup>;

// Appends the variable list of one shown instrument to a registration line
// being built.
void appendToRegistrationLine(std::string& line, RegistrationList list);

// The whole registration line for the lists of the shown instruments, in the
// order given, without line end.
std::string buildRegistrationLine(std::span<const RegistrationList> shownLists);

// Whether a registration line being built holds the variable already.
bool registersVariable(const std::string& line, std::int32_t variable);

// Appends one variable at the end of the line unless it holds it already:
// the server sends each variable once, whoever asked for it.
void appendVariableOnce(std::string& line, std::int32_t variable);
