-- In the PDF every chapter is one document: a link to a page's anchor
-- becomes a link within it.
local pdf = false

local function meta(m)
  pdf = m.pdf ~= nil
end

local function link(l)
  if pdf then
    local page, anchor = l.target:match("^([%w-]+)%.html#?(.*)$")
    if page then
      l.target = "#" .. (anchor ~= "" and anchor or page)
    end
  end
  return l
end

return {{Meta = meta}, {Link = link}}
