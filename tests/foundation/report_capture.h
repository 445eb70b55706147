/*
 * Replaces the error handler with a recorder for the lifetime of a ReportCapture and puts the
 * previous handler back on destruction. Each report's level, abort flag, origin and message go
 * into one static vector shared by all captures. Construction empties that vector, so a capture
 * sees only reports made since the most recent capture began.
 */
#pragma once

#include <string>
#include <vector>

#include "Error.h"

// Records every dispatched report instead of printing it (and never aborts).
struct CapturedReport {
    int level;
    bool abortFlag;
    std::string origin;
    std::string message;
};

class ReportCapture {
public:
    // Installs the recorder first, keeping the handler it replaces, then clears reports left over
    // from earlier captures.
    ReportCapture() : previous(SetErrorHandler(&ReportCapture::Record)) { Reports().clear(); }
    ~ReportCapture() { SetErrorHandler(previous); }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    static std::vector<CapturedReport>& Reports() {
        static std::vector<CapturedReport> reports;
        return reports;
    }
    const std::vector<CapturedReport>& all() const { return Reports(); }
    size_t size() const { return Reports().size(); }
    // Needs at least one record to be present.
    const CapturedReport& last() const { return Reports().back(); }

private:
    static void Record(int level, bool abortFlag, const char* origin, const char* message) {
        // A null origin or message is stored as an empty string.
        Reports().push_back({level, abortFlag, origin ? origin : "", message ? message : ""});
    }
    ErrorHandlerFunc previous;
};
