#pragma once

#include "core/ordinary/ReassessmentYear.h"
#include "core/sectors/AuditSample.h"

namespace ostrel {

class LocalStore;
class Report;

// The auditor's sample printed ("CampioneRevisore.html") or as a workbook:
// each residue with its data, split, cause, motivation, the sector's acts
// and a column to tick; the seed and the residues' hash on top.
namespace AuditSampleReport {

void bind(Report& report, LocalStore& store, const AuditSample::Sample& sample, const ReassessmentYear& year);
void writeXlsx(LocalStore& store, const AuditSample::Sample& sample, const ReassessmentYear& year, const QString& path);

} // namespace AuditSampleReport
} // namespace ostrel
