// The schema as SQL text for its own database: the canonical dump, and the
// statements that drop everything it creates. Pure: model in, text out.
#ifndef QUILLFEN_SCHEMA_DUMP_TEXT_H_
#define QUILLFEN_SCHEMA_DUMP_TEXT_H_

#include <string>

#include "schema/schema.h"

namespace quillfen {

// The schema as statements the database loads in this order, each ending
// in ";" and a line end, a blank line between two: PostgreSQL's extensions,
// sequences, tables (with
// their keys, unique and check constraints; on SQLite their foreign keys
// too), the sequences' OWNED BY, indexes, foreign keys (ALTER TABLE ... ADD
// CONSTRAINT), views. Every name is quoted. Nothing in it depends on when or
// where it was read (no counters, dates, versions or database names), so
// the same schema gives the same bytes; "" for an empty schema.
std::string DumpText(const Schema& schema);

// Statements that drop what DumpText(schema) creates, from an empty
// database's point of view: the views newest first, the foreign keys (not
// on SQLite, whose go with their tables), the tables, the sequences no
// table owns. Laid out as DumpText.
std::string DropText(const Schema& schema);

}  // namespace quillfen

#endif  // QUILLFEN_SCHEMA_DUMP_TEXT_H_
