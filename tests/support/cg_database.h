// A "Description" database holding only the CG unlock table T_CG, for tests of the CG unlock.
#pragma once

#include <string>
#include <vector>

// Creates "Description" in the working directory with one T_CG row per name (UTF-8), every
// flag 0 and cg_id counting from 1. Returns false on any SQLite error.
bool MakeCgDatabase(const std::vector<std::string>& names);
// Column flg<n> of the row of that name; -1 when the row or the column does not exist.
int ReadCgFlag(const std::string& name, int n);
