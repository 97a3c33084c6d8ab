#pragma once
// Points the printing library's log hook at the server log, so the library's
// "[USB]", "[Generator]", "[Dymo]" and "[Monarch]" lines reach the system log
// and server.log exactly as the library built them. The server calls it at
// start-up before the configuration is loaded; the configuration app calls it
// at its start. Calling it again replaces the hook with the same function.
namespace brevanto::server {

void installPrintingLogHook();

} // namespace brevanto::server
