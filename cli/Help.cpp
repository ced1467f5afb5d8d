/*
 * Holds the tool's help texts as constants and picks one by command name. An empty name gives the
 * general summary, a known one its own text, and an unknown one nullptr, which the caller has to
 * handle. The texts state limits and defaults that the commands carry out elsewhere, so a change
 * to either side needs the other changed too.
 */
#include "cli/Command.h"

namespace kelmora::cli {

namespace {

// The texts are raw string literals: line breaks and backslashes come out as typed, and a closing
// parenthesis directly followed by a double quote would end the text early. Each starts right
// after the opening parenthesis, so no blank line is printed first, and ends with a line break.
const char kTool[] = R"(Usage: kelmora-desc COMMAND [OPTIONS] [ARGUMENTS]

Reads and changes the picture descriptions that Kelmora keeps in each
folder's "@.KMD" file.

Commands:
  list [FOLDER]                   names and descriptions of a folder
  get FILE                        the description of one picture
  set FILE TEXT | set FILE -      set a description (- reads standard input)
  clear FILE                      remove a description
  find TEXT [-r] [PATH]           pictures whose description holds TEXT
  check [-r] PATH                 damaged files, absent pictures, ambiguous names
  reattach [-r] PATH [--dry-run]  re-attach descriptions of renamed pictures
  export descript.ion [FOLDER]    write the folder's descript.ion
  import descript.ion [FOLDER]    read the folder's descript.ion
  export xmp [FOLDER]             write NAME.EXT.xmp sidecars
  import xmp [FOLDER]             read NAME.EXT.xmp or NAME.xmp sidecars

'kelmora-desc COMMAND --help' describes a command.
Exit status: 0 done, 1 findings or a refusal, 2 a usage error.
)";

// The escapes named here reach the user as backslash and letter because the literal is raw; in an
// ordinary literal they would turn into real tabs and line breaks. A plain "list" or "list FOLDER"
// is normally answered by the front program, so its output must follow this text as well.
const char kList[] = R"(Usage: kelmora-desc list [--json] [FOLDER]

Writes one line per described picture of FOLDER (default: the current folder):
its name, a tab and its description, in the order of "@.KMD". Tabs, line
breaks and backslashes are written as \t, \n, \r and \\. With --json the
list is a JSON array of objects with "name" and "description" (and
"nameBytes", in hexadecimal, for a name that is not UTF-8).
)";

const char kGet[] = R"(Usage: kelmora-desc get FILE

Writes the description of the picture FILE, as Kelmora shows it, followed by a
line break; nothing when it has none.
)";

// The limit counts stored bytes, not characters. By the rule given here, 200 letters "é" take 200
// bytes in Windows-1252 and fit; one added character outside Windows-1252 turns the whole text
// into UTF-8, over 400 bytes, and it is refused.
const char kSet[] = R"(Usage: kelmora-desc set FILE TEXT
       kelmora-desc set FILE -

Sets the description of the picture FILE to TEXT, or to standard input with
"-" (one line end at its end is dropped). The stored text holds at most 255
bytes: a longer one is refused, never cut. Text that Windows-1252 can hold is
stored in Windows-1252, other text as UTF-8. The save replaces "@.KMD" whole
or not at all; a folder that cannot be written, and a "@.KMD" that exists but
cannot be read, are refused. Use -- before a TEXT that begins with "-".
)";

const char kClear[] = R"(Usage: kelmora-desc clear FILE

Removes the description of the picture FILE, with the same rules as set.
)";

const char kFind[] = R"(Usage: kelmora-desc find TEXT [-r] [PATH]

Writes the path and description of every picture in PATH (default: the
current folder), and with -r in every folder below it, whose description
holds TEXT. Only the letters a to z match regardless of case. Symbolic links
to folders are not followed. Folders that cannot be read are named on
standard error and the exit status is 1.
)";

// The short last piece is what the record reader counts as TrailingBytes, and a pipe, device or
// socket is its Special status. Where several records bear one name, the last one counts.
const char kCheck[] = R"(Usage: kelmora-desc check [-r] PATH

Reports, for the folder PATH (with -r, every folder below it too): a
description file that is damaged (a short last piece, a pipe, device or
socket, unreadable), described records of pictures that are absent from the
folder, and ambiguous names (several records of one name, or a record that
matches several files). Exits with 1 when it finds anything.
)";

const char kReattach[] = R"(Usage: kelmora-desc reattach [-r] PATH [--dry-run]

Gives pictures renamed or moved by other programs their descriptions back,
in the folder PATH (with -r, every folder below it too), when a picture
without a description is the same file as the picture of an absent record.
Writes what it re-attaches; with --dry-run it changes nothing.
)";

// The default encoding and the --overwrite rule for descript.ion are applied in CmdExportIon. The
// four encoding names also stand in the message for an unknown encoding and in the import text, so
// the lists have to change together.
const char kExport[] = R"(Usage: kelmora-desc export descript.ion [--encoding ENC] [--overwrite] [FOLDER]
       kelmora-desc export xmp [--overwrite] [FOLDER]

export descript.ion writes FOLDER's descriptions to its "descript.ion", in
the file managers' convention (names with blanks in double quotes), in ENC:
utf-8 (the default), windows-1252, cp437 or cp850. An existing descript.ion
is replaced only with --overwrite. Entries the convention or the encoding
cannot hold are named on standard error and left out.

export xmp writes each description to the picture's sidecar NAME.EXT.xmp
(dc:description, x-default), keeping whatever else the sidecar holds. A
sidecar with another description is changed only with --overwrite. Pictures
are never written.
)";

// The 255-byte limit and the rule for existing descriptions are both applied in ImportOne.
const char kImport[] = R"(Usage: kelmora-desc import descript.ion [--encoding ENC] [--overwrite] [FOLDER]
       kelmora-desc import xmp [--overwrite] [FOLDER]

import descript.ion reads FOLDER's "descript.ion" into its descriptions. The
encoding is detected (UTF-8, else Windows-1252) unless --encoding names it:
utf-8, windows-1252, cp437 or cp850.

import xmp reads the x-default dc:description of each picture's sidecar,
NAME.EXT.xmp or else NAME.xmp. A sidecar that is not a regular file is
never read.

Neither replaces an existing, different description unless --overwrite.
A description longer than 255 stored bytes is skipped, never cut.
)";

} // namespace

const char *CommandHelp(const QByteArray &command)
{
    if (command.isEmpty())
        return kTool;
    // The two-word names let "export xmp" be asked for as one command, joined by a single space;
    // all forms of export share one text, as do those of import. The table lives only during the
    // call, but the texts it points to are static, so the returned pointer stays valid.
    struct {
        const char *name;
        const char *text;
    } const topics[] = {{"list", kList}, {"get", kGet}, {"set", kSet}, {"clear", kClear}, {"find", kFind},
        {"check", kCheck}, {"reattach", kReattach}, {"export", kExport}, {"export descript.ion", kExport},
        {"export xmp", kExport}, {"import", kImport}, {"import descript.ion", kImport}, {"import xmp", kImport}};
    // The match is exact and respects case: "List" or "export  xmp" with two spaces finds nothing.
    for (const auto &t : topics)
        if (command == t.name)
            return t.text;
    return nullptr;
}

} // namespace kelmora::cli
