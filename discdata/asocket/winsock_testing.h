#pragma once
// The socket layer's seams: tests choose how loading and name lookups answer.
#include "discdata/asocket/winsock.h"

// Makes loading fail with error (0 restores normal loading).
void SetWinsockLoadFailure(int error);

// A resolver of the test's own for names that are not dotted (nullptr: the system's).
using TASocketResolver = int (*)(const QString& host, std::vector<uint32_t>& addresses);
void SetASocketResolver(TASocketResolver resolver);

// A resolver of the test's own for addresses (nullptr: the system's).
using TASocketAddressResolver = int (*)(uint32_t address, QStringList& names);
void SetASocketAddressResolver(TASocketAddressResolver resolver);
