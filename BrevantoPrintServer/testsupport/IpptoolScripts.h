#pragma once
// ipptool test files for the requests that the files CUPS ships do not
// make: jobs with names of their own, a job made and left without its
// documents. Each request opens with the operation group every client sends.
#include <initializer_list>
#include <string>
#include <string_view>

namespace brevanto::server::testsupport {

// One request of an ipptool test file that must succeed: `lines` (ATTR,
// FILE, EXPECT …) follow the charset, language, printer URI and user name.
inline std::string ipptoolRequest(std::string_view title, std::string_view operation,
                                  std::initializer_list<std::string_view> lines) {
    std::string s = "{\n\tNAME \"" + std::string(title) + "\"\n\tOPERATION " + std::string(operation) +
                    "\n\tGROUP operation-attributes-tag\n\tATTR charset attributes-charset utf-8\n"
                    "\tATTR language attributes-natural-language en\n\tATTR uri printer-uri $uri\n"
                    "\tATTR name requesting-user-name $user\n";
    for (std::string_view line : lines) s += "\t" + std::string(line) + "\n";
    return s + "\tSTATUS successful-ok\n}\n";
}

// A Print-Job of the file named `jobName`.
inline std::string ipptoolNamedPrintJob(std::string_view jobName) {
    const std::string name = "ATTR name job-name \"" + std::string(jobName) + "\"";
    return ipptoolRequest("Print-Job with a job-name", "Print-Job",
                          {name, "ATTR mimeMediaType document-format $filetype", "FILE $filename", "EXPECT job-id"});
}

// A Get-Job-Attributes of the last job whose job-name must be `value` (a
// /regular expression/ as ipptool reads one).
inline std::string ipptoolJobNameIs(std::string_view value) {
    const std::string expect = "EXPECT job-name OF-TYPE name WITH-VALUE \"" + std::string(value) + "\"";
    return ipptoolRequest("The job's name", "Get-Job-Attributes", {"ATTR integer job-id $job-id", expect});
}

} // namespace brevanto::server::testsupport
