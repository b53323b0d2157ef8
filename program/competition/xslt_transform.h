// XSL transformations of the result documents. The stylesheets may come from
// a competition folder that others made, so they are treated as outside
// input: a sheet may read local files (its own imports, document() of a
// local file) but never write or create files or folders, never reach the
// network, and never expands external entities or loads DTDs. Extensions
// are those of EXSLT, plus node-set() under the Windows engine's namespace
// ("urn:schemas-microsoft-com:xslt") so organisers' older sheets still run.
//
// Threads: main thread only (the libraries' error hooks are process-wide
// and set for the duration of a call).
#pragma once

#include <QByteArray>
#include <QString>

// Transforms the document with the stylesheet file (a path, or a Qt
// resource ":/..."). The output as the sheet's xsl:output describes it.
// False with the libraries' messages in error on any error or warning of
// the transformation (a refused write or network read among them).
bool XsltTransform(const QByteArray& xml, const QString& stylesheetPath, QByteArray& output, QString& error);
