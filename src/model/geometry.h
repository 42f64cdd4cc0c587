// Plain geometry values of the model: points, sizes and rectangles in pixels or
// points, double precision, with the origin where the caller's space puts it.
#pragma once

#include <algorithm>
#include <limits>
#include <numeric>

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    // The edges: of finite values, finite ones (an edge past the largest double is held to it).
    double minX() const { return std::min(origin.x, farEdge(origin.x, size.width)); }
    double maxX() const { return std::max(origin.x, farEdge(origin.x, size.width)); }
    double minY() const { return std::min(origin.y, farEdge(origin.y, size.height)); }
    double maxY() const { return std::max(origin.y, farEdge(origin.y, size.height)); }
    // The centre, without the overflow of the edges' sum: (min + max) / 2 wherever that is finite.
    double midX() const { return std::midpoint(minX(), maxX()); }
    double midY() const { return std::midpoint(minY(), maxY()); }
    double width() const { return size.width < 0 ? -size.width : size.width; }
    double height() const { return size.height < 0 ? -size.height : size.height; }

    bool operator==(const Rect&) const = default;

private:
    // origin + extent, held to ±the largest double where the sum overflows.
    static double farEdge(double origin, double extent) {
        constexpr double kLargest = std::numeric_limits<double>::max();
        const double edge = origin + extent;
        return edge > kLargest ? kLargest : edge < -kLargest ? -kLargest : edge;
    }
};
