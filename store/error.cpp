/*
 * Builds a DbError and keeps the description's UTF-8 bytes for what() to return.
 */
#include "store/error.h"

namespace store {

DbError::DbError(qint64 number, QString description, QString engineText)
    : number_(number), description_(std::move(description)), engineText_(std::move(engineText)),
      utf8_(description_.toUtf8()) {}

} // namespace store
