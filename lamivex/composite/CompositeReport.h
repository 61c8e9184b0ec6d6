// The composite report in words.
#ifndef LAMIVEX_COMPOSITEREPORT_H
#define LAMIVEX_COMPOSITEREPORT_H

#include "lamivexdoc.h"

// Writes report.summary from its counts: "exact: ..." when they are all 0, else "approximate: " and
// each count that is not, in the order of the record.
void WriteCompositeSummary(LamivexCompositeReport& report);

#endif
