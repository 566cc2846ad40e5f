/*
 * Defines an empty fixture in an unnamed namespace, so each unit including it has its own type.
 */
#pragma once

namespace {
struct PlantedFixture {};
}  // namespace
