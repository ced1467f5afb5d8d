// Handing the picture and XMP commands over to the companion program.
#pragma once

namespace kelmora::cli {

// The program's own argument vector (argv of main), passed on whole.
void KeepArgumentsForCompanion(char **argv);

} // namespace kelmora::cli
