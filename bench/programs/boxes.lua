local Box = {}
Box.__index = Box

function Box.new()
    return setmetatable({w = 1, h = 2}, Box)
end

function Box:grow(by)
    self.w = self.w + by
    return self.w * self.h
end

local total = 0
local i = 0
while i < 150000 do
    local b = Box.new()
    total = total + b:grow(i)
    i = i + 1
end
print(total)
