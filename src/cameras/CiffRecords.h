#pragma once

#include <QString>

class QByteArray;

// What a CIFF file's (CRW) camera wrote that LibRaw reads otherwise: the make and model (record
// 0x080A: "Canon\0Canon EOS DIGITAL REBEL\0", where LibRaw gives its own name, "EOS 300D") and the
// exposure of the shot (Canon's shot information, record 0x102A: 16-bit values, the aperture at
// index 21 and the exposure time at index 22 as Canon's EV codes, where LibRaw takes the target
// exposure of index 1 and 2). It runs in the program's own process over a file from outside, so
// its work is bounded by the file's size, not only by its depth: see ciffRecords.
struct CiffRecords
{
    QString make;
    QString model;
    double tv = 0.0;
    double av = 0.0;
    bool haveExposure = false;
};

// The heaps' entries the walk reads at most. A camera's file holds some fifty (seven heaps); a
// file that needs more is no camera's and gives no records.
constexpr int kCiffEntryBudget = 4096;

// Canon's EV codes: 32 a stop, with 12 and 20 for the thirds of one.
double canonEv(int code);

// The records of a whole CIFF file's bytes; empty records for a file that is not CIFF, whose
// heaps do not nest properly or that lists more entries than kCiffEntryBudget. Every offset is
// bounded by its heap, a heap lies strictly inside its parent's data (before the parent's own
// entry table, so that each level is smaller than the one holding it) and at most four levels
// deep.
CiffRecords ciffRecords(const QByteArray &file);
