#pragma once

#include "reportengine/PagedDocument.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

class FleetReport;

// The fleet report laid out on landscape A4 pages by the report engine: a title with the
// archive it was read from, then each of the report's tables with its column names repeated on
// every page it runs onto.
PagedDocument fleetReportDocument(const FleetReport& report, const QString& archiveShown,
                                  const QDateTime& now, const QLocale& locale = QLocale::system());
