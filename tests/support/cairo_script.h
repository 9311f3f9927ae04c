// Drawing recorded through cairo's script surface, which writes every
// operation as text, read back as a list of operations: the small subset of
// CairoScript that the view's drawing produces.
#pragma once

#include <cairo-script.h>
#include <cairo.h>

#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/cairo_ptr.h"

namespace tonmira::testing {

struct PathOp {
  std::string op;  // "m", "l" or "rectangle"
  std::vector<double> args;
};

struct Op {
  // MASK: the source colour through an image mask, as a rasteriser draws.
  enum Kind { PAINT, STROKE, TEXT, MASK } kind;
  std::vector<double> source;  // rgb or rgba
  double line_width = 0.0;
  double font_size = 0.0;
  std::vector<PathOp> path;  // stroke
  std::string text;          // text
  double x = 0.0, y = 0.0;   // text origin
};

inline std::vector<double> numbers(const std::string& s) {
  std::istringstream in(s);
  std::vector<double> out;
  std::string token;
  while (in >> token) {
    if (token.front() == '[') token.erase(0, 1);
    if (token.back() == ']') token.pop_back();
    out.push_back(std::stod(token));
  }
  return out;
}

// Reads the small subset of CairoScript that the view's operations produce.
// A drawing may go through layers, surfaces made similar to the target and
// painted onto it or onto one another: each paint of a layer stands for the
// operations that the layer holds by then, so the list is what reaches the
// target, in the order it does.
inline std::vector<Op> parse_script(const std::string& script) {
  struct Painted {
    std::string layer;  // empty for a colour
    std::size_t ops = 0;
  };
  struct Context {  // a surface's drawing state and what it holds
    std::vector<Op> ops;
    std::vector<Painted> painted;  // for each PAINT in ops
    std::vector<double> source;
    std::string source_layer, pattern;
    double width = 2.0;
    double font_size = 0.0;
    std::vector<PathOp> path;
  };
  std::map<std::string, Context> layers;  // "" is the target
  std::vector<std::string> stack{""};     // the contexts the script holds, the current last
  // Past the target's last pop only the surfaces' names are released.
  auto current = [&]() -> Context& { return layers[stack.empty() ? "<released>" : stack.back()]; };
  std::istringstream lines(script);
  std::string line;
  auto ends_with = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  auto strip = [](std::string s, const std::string& tail) { return s.erase(s.size() - tail.size()); };
  std::map<std::string, double> scaled_fonts;  // a size used again is named, not restated
  while (std::getline(lines, line)) {
    line.erase(0, line.find_first_not_of(' '));
    Context& c = current();
    if (const auto at = line.find("/scaled-font get /"); at != std::string::npos) {
      const std::size_t name = at + std::strlen("/scaled-font get /");
      scaled_fonts[line.substr(name, line.find(' ', name) - name)] = c.font_size;
    }
    if (line.find(" similar ") != std::string::npos && ends_with(line, " context")) {
      // [exch] dup W H CONTENT similar dup /NAME exch def context
      if (line.starts_with("exch ")) std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
      const std::size_t name = line.find('/', line.find(" similar ")) + 1;
      stack.push_back(line.substr(name, line.find(' ', name) - name));
      layers[stack.back()] = Context{};
      continue;
    }
    if (line == "pop" || line == "exch pop") {
      const std::size_t from_top = line == "pop" ? 1 : 2;
      if (stack.size() < from_top) throw std::runtime_error("the script pops what it never made");
      stack.erase(stack.end() - static_cast<std::ptrdiff_t>(from_top));
      continue;
    }
    if (line.empty() || line.starts_with("%!") || line.starts_with("<<")) continue;
    if (ends_with(line, " set-scaled-font")) {
      c.font_size = scaled_fonts.at(line.substr(0, line.find(' ')));
      continue;
    }
    if (line.starts_with("(")) {
      while (line.find("show-text-glyphs") == std::string::npos) {
        std::string more;
        if (!std::getline(lines, more)) throw std::runtime_error("unterminated text");
        line += more;
      }
      Op op{Op::TEXT, c.source, c.width, c.font_size, {}, {}, 0, 0};
      std::size_t i = 1;
      for (; line[i] != ')'; ++i) {
        if (line[i] == '\\') ++i;
        op.text += line[i];
      }
      const auto coords = numbers(line.substr(line.find('[', i) + 1,
                                              line.find('<', i) - line.find('[', i) - 1));
      op.x = coords.at(0);
      op.y = coords.at(1);
      c.ops.push_back(op);
    } else if (ends_with(line, " pattern")) {
      c.pattern = strip(line, " pattern");
    } else if (line == "set-source") {  // the pattern named just before
      c.source.clear();
      c.source_layer = c.pattern;
    } else if (ends_with(line, " set-source")) {
      std::string s = strip(line, " set-source");
      s = s.substr(0, s.rfind(' '));  // drop "rgb" / "rgba"
      c.source = numbers(s);
      c.source_layer.clear();
    } else if (ends_with(line, " set-line-width")) {
      c.width = std::stod(line);
    } else if (ends_with(line, " set-font-matrix")) {
      c.font_size = numbers(strip(line, " set-font-matrix")).at(0);
    } else if (line == "paint") {
      c.ops.push_back({Op::PAINT, c.source, c.width, c.font_size, {}, {}, 0, 0});
      c.painted.push_back({c.source_layer,
                           c.source_layer.empty() ? 0 : layers.at(c.source_layer).ops.size()});
    } else if (line == "mask") {
      c.ops.push_back({Op::MASK, c.source, c.width, c.font_size, {}, {}, 0, 0});
    } else if (line == "stroke+" || line == "stroke") {
      c.ops.push_back({Op::STROKE, c.source, c.width, c.font_size, c.path, {}, 0, 0});
    } else {
      std::istringstream tokens(line);
      std::string token;
      std::vector<double> args;
      while (tokens >> token) {
        if (token == "n") {
          c.path.clear();
        } else if (token == "m" || token == "l" || token == "rectangle") {
          c.path.push_back({token, args});
          args.clear();
        } else {
          try {
            args.push_back(std::stod(token));
          } catch (const std::exception&) {
            args.clear();  // an operator we do not model
          }
        }
      }
    }
  }

  std::vector<Op> out;
  std::function<void(const Context&, std::size_t)> reach = [&](const Context& c, std::size_t n) {
    std::size_t paints = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (c.ops[i].kind != Op::PAINT) {
        out.push_back(c.ops[i]);
        continue;
      }
      const Painted& p = c.painted[paints++];
      if (p.layer.empty()) {
        out.push_back(c.ops[i]);
      } else {
        reach(layers.at(p.layer), p.ops);
      }
    }
  };
  reach(layers[""], layers[""].ops.size());
  return out;
}

inline cairo_status_t append_script(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Records whatever `draw` does to a fresh context of the given size.
inline std::vector<Op> record(int width, int height, const std::function<void(cairo_t*)>& draw) {
  std::string script;
  {
    CairoPtr<cairo_device_t> device(cairo_script_create_for_stream(append_script, &script));
    CairoPtr<cairo_surface_t> surface(
        cairo_script_surface_create(device.get(), CAIRO_CONTENT_COLOR_ALPHA, width, height));
    {
      CairoPtr<cairo_t> cr(cairo_create(surface.get()));
      draw(cr.get());
    }
    cairo_surface_finish(surface.get());
    cairo_device_finish(device.get());
  }
  return parse_script(script);
}

}  // namespace tonmira::testing
