#pragma once
// Where the program finds its own files and where the user's files go. The program's Resource
// folder and catalogues lie beside the executable in a build tree and under share/ when
// installed; nothing is ever written there.

#include <QString>

namespace w5 {

// The running executable's full path and its folder (with a trailing "/").
QString ProgramFilePath();
QString ProgramDir();

// The Resource folder (with a trailing "/"): beside the executable when it exists there, else
// <prefix>/share/w5-workshop/Resource/.
QString ResourceDir();
// The Docs folder of manuals and connection schemas (with a trailing "/"): beside the executable
// when it exists there, else <prefix>/share/w5-workshop/Docs/ when installed.
QString DocsDir();
// The folder holding <lang>/LC_MESSAGES/<domain>.mo: bin/locale in a build tree, else
// <prefix>/share/locale.
QString LocaleDir();

// The per-user base folders: one for the settings file (the user's configuration folder) and one
// for the user's own files (documents). Empty when the platform gives none.
struct TUserFolders {
    QString LocalAppData;
    QString Personal;
};
TUserFolders StandardUserFolders();

} // namespace w5
