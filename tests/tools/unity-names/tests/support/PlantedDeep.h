/*
 * Gives kDeep its value for PlantedSupport.h and the sources that include that header.
 */
#pragma once

constexpr int kDeep = 2;
