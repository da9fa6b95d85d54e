#pragma once

#include <QtGlobal>

// Every key byte of the DSP controller links, in one place. The values are
// an obfuscation of the controllers' links, not secrets. 0x88 (the Ruida
// default) and 0x11 (the RDC634XG family) are the values Ruida controllers
// are publicly known to use; the others are this program's own choice and
// have been tried against an emulated controller only.

// Candidate keys the Ruida probe tries, in order.
constexpr int kRuidaKeyCount = 12;
extern const quint8 kRuidaKeys[kRuidaKeyCount];
// The key of Voccell DLS controllers (one of the candidates).
extern const quint8 kRuidaVoccellKey;
// The key byte of the default magic.
constexpr quint8 kRuidaDefaultKey = 0x88;
// The key of the RDC634XG family (model table entries of the 633x names).
constexpr quint8 kRuida634xKey = 0x11;

// Topwisdom: one candidate.
constexpr int kTopwisdomKeyCount = 1;
extern const quint8 kTopwisdomKeys[kTopwisdomKeyCount];

// The start value of the check byte that closes a Topwisdom job file (the
// file's bytes from its C5 00 00 on are XORed into it).
constexpr quint8 kTopwisdomCheckStart = 0x3C;

// Trocen: entry 0 Trocen/AWC controllers, entry 1 LightObject X7-DSP.
constexpr int kTrocenKeyCount = 2;
extern const quint8 kTrocenKeys[kTrocenKeyCount];

// Position of a key in the Ruida candidates; -1 when it is not one.
int RuidaKeyIndex(quint8 key);
