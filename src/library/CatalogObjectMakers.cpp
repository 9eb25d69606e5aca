/*
 * Keeps the one shared table of makers, built on first call.
 */
#include "CatalogObjectMakers.h"

CatalogObjectMakers &CatalogObjectMakers::installed()
{
    static CatalogObjectMakers makers;
    return makers;
}
