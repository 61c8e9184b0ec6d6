// The composite report in words.
#ifndef LAMIVEX_COMPOSITEREPORT_H
#define LAMIVEX_COMPOSITEREPORT_H

#include <string>
#include <vector>

#include "lamivexdoc.h"

// Writes report.summary from its counts: "exact: ..." when they are all 0, else "approximate: " and
// each count that is not, in the order of the record, then the notes that say what was approximated
// and where (cut at the summary's size on a note's boundary).
void WriteCompositeSummary(LamivexCompositeReport& report, const std::vector<std::string>& notes = {});

#endif
