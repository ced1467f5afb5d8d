// What the export and import commands (descript.ion and XMP) share.
#pragma once

#include "cli/Command.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace kelmora::cli {

// A usage error (exit 2, after a message) when more than a folder is given.
int FolderOnly(const TArgs &a);
// The folder argument, "." when there is none.
QByteArray FolderOf(const TArgs &a);

// Replaces name in the current folder whole or not at all; false after a
// message naming it within folder.
bool WriteWhole(const QByteArray &folder, const QByteArray &name, const QByteArray &bytes);

// Sets one imported description unless another is there and overwrite is off.
void ImportOne(TEditFolder &f, const QByteArray &fileName, const QString &text, bool overwrite, bool *changed);

// The described records of a folder being exported, as (file name, text).
void ForEachDescribed(const TEditFolder &f, const std::function<void(const QByteArray &, const QString &)> &fn);

} // namespace kelmora::cli
