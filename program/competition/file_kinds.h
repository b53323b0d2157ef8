// The files the scoring service keeps per class, by kind: 2 airspace as
// .qzb, 3 airspace as OpenAir text, 4 to 11 waypoint files of the flight
// computers. The kinds' type texts come from the table of the cloud
// library's scoring-service client (asked through a client made without
// secrets); the names of the files made from a master file follow from them.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "competition/rp_db.h"

class QBuffer;

bool IsAirspaceFileKind(int32_t kind) noexcept;  // 2, 3
bool IsWaypointFileKind(int32_t kind) noexcept;  // 4 .. 11
// "waypoint/qzp" ...; empty outside the table.
QString FileKindMimeType(int32_t kind);
// ".qzb", ".txt", ".qzp" ...; empty outside the table.
QString FileKindExtension(int32_t kind);
// "airspace" or "waypoint"; empty outside the table.
QString FileKindSubfolder(int32_t kind);
// 0 for a text outside the table.
int32_t FileKindOfMimeType(const QString& type);
// The waypoint format code of the program's readers and writers; 0 for
// other kinds.
int FileKindToWpFileKind(int32_t kind) noexcept;
// The file made of the path's file (a Windows path too) in that kind:
// "alps_openair.txt" (3 of alps.qzb), "alps_lxnavigation.da4" (5 of
// alps.qzp), "alps.qzp" (4 of alps.txt); empty outside the table.
QString FileNameForKind(const QString& path, int32_t kind);
// "5123.qzp" for id 5123 of kind 4.
QString IdFileName(int32_t kind, int64_t id);

// OpenAir text of .qzb airspace bytes, made by the cloud library; false
// (and no stream) for no data or a failed conversion.
bool QzbToOpenAirStream(const QByteArray& qzb, std::unique_ptr<QBuffer>& openAir);

// The file record of a file made from the source file in that kind: the
// stored one (a new revision, modified now), else a new one with the given
// (temporary) id that the caller adds to the files after filling it.
TRPFile* FindOrAddFile(const QString& type, TRPFiles& files, bool& isNew, int64_t newId, int64_t sourceFileId,
                       std::unique_ptr<TRPFile>& made);
