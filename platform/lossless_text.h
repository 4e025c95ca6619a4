#pragma once
// Bytes that are mostly UTF-8 (file names, files a user edited by hand) in a QString without loss.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>

// Bytes that are not UTF-8 become U+DC80..U+DCFF, one per byte; EncodeLosslessUtf8 gives the
// same bytes back.
QString DecodeLosslessUtf8(QByteArrayView bytes);
// Text to UTF-8, where each unpaired U+DC80..U+DCFF is the byte it stands for.
QByteArray EncodeLosslessUtf8(QStringView text);
// Whether text comes back unchanged from its lossless bytes (no other unpaired surrogates, and
// no bytes standing in for themselves that together make UTF-8).
bool LosslessUtf8RoundTrips(QStringView text);
// The length of the UTF-8 sequence at p (at most n bytes), 0 when it is not one.
int Utf8SequenceLength(const uint8_t* p, qsizetype n);
