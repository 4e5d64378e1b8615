#pragma once
// The generation of the schema of db/: an ordered number that a database
// keeps beside the stamp of the schema it was last brought up to (SQLite:
// the file's application_id beside its user_version; PostgreSQL: the
// functions zuvo_schema_generation() and zuvo_schema_stamp()).
//
// Raise kGeneration by one whenever db/ (or the database's checks made from
// it) changes in a way an existing database must be upgraded for: a table,
// a column, an index, a view, a storage setting, a retired table or index, a
// check. A program finds in the database the generation of the newest
// program that upgraded it, and one older than that changes nothing in it.
// kStamp is the stamp of this generation's schema (Schema::Stamp(): the
// schema files' statements but their rows, and the checks made from them);
// tst_schemamodel fails while the schema's stamp is another, naming both, so
// that no change of the schema goes without a new generation.
//
// Releases made before the generation existed keep none: a database they
// made or upgraded reads as generation 0.

namespace SchemaGeneration {
inline constexpr int kGeneration = 1;
inline constexpr int kStamp = 1529866490;
} // namespace SchemaGeneration
