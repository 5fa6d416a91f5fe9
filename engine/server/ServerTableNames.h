#pragma once
// Table names that a remote client sends to a server session.
//
// A local session may name a table by a path; a server session may not
// reach past its databases that way. A name without a path delimiter ("\"
// or "/") is a table of the database and always allowed. A name carrying
// a path is allowed only when the table file it names, once "..", "." and
// symbolic links are resolved, lies inside the folder of Directory (the
// database the request works on, whose rights were checked); absolute
// names, drive names and names of an in-memory database that carry a path
// are refused. (A server opens table files only under their own names,
// never through a symbolic link put in their place: BaseFile.h.)

#include <string>

namespace tarvel {

class TDataDirectory;

bool TableNameStaysInDirectory(TDataDirectory* Directory, const std::string& TableName);

}  // namespace tarvel
